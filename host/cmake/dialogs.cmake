# Dialog commands (native file dialogs through the dialog port, printing), the application
# icon compiled in from its PNG, and their unit tests.
#
# Usage from the core's CMakeLists.txt:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/../cmake/dialogs.cmake)
#   tova_dialogs_add_sources(tova_core)   # after add_library(tova_core ...)
#   tova_dialogs_add_tests(tova_core)     # when tests are built (needs enable_testing())
#
# The icon is drawn by tools/icon/draw-icon.mjs into core/src/dialogs/tova_icon.png; the
# build turns that PNG into a C++ array.
include_guard(GLOBAL)

set(TOVA_DIALOGS_CORE_DIR "${CMAKE_CURRENT_LIST_DIR}/../core" CACHE INTERNAL "")
set(TOVA_DIALOGS_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake" CACHE INTERNAL "")

function(tova_dialogs_add_sources target)
  set(src "${TOVA_DIALOGS_CORE_DIR}/src/dialogs")
  set(icon_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/tova_icon_png.cpp")
  add_custom_command(OUTPUT "${icon_cpp}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${src}/tova_icon.png -DOUTPUT=${icon_cpp}
              -DNAMESPACE=tova::dialogs::detail -DSYMBOL=kTovaIconPng -P ${TOVA_DIALOGS_EMBED_SCRIPT}
      DEPENDS "${src}/tova_icon.png" "${TOVA_DIALOGS_EMBED_SCRIPT}"
      COMMENT "Embedding the application icon"
      VERBATIM)
  target_sources(${target} PRIVATE
      ${src}/app_icon.cpp
      ${src}/ask_dialog.cpp
      ${src}/dialog_commands.cpp
      ${src}/dialog_requests.cpp
      "${icon_cpp}")
  target_include_directories(${target} PUBLIC ${TOVA_DIALOGS_CORE_DIR}/include)
endfunction()

function(tova_dialogs_add_tests core_target)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(tests "${TOVA_DIALOGS_CORE_DIR}/tests")
  add_executable(tova_dialogs_tests
      ${tests}/dialogs/dialog_commands_test.cpp
      ${tests}/dialogs/file_commands_wiring_test.cpp)
  target_include_directories(tova_dialogs_tests PRIVATE ${tests})
  target_link_libraries(tova_dialogs_tests PRIVATE ${core_target} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(tova_dialogs_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS dialogs)
endfunction()
