# Native file service (restricted-path guard, file commands, encodings, atomic
# writes) and the wiki index: sources, unit tests and fuzz targets.
#
# The sources use the core's own UTF-8 helpers (tova/utf8.h, src/text/utf8.cpp).
#
# Usage from the core's CMakeLists.txt:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/../cmake/files.cmake)
#   tova_files_add_sources(tova_core)        # after add_library(tova_core ...)
#   tova_files_add_tests(tova_core)          # when tests are built (needs enable_testing())
#   tova_files_add_fuzzers()                 # fuzz targets, only when the compiler is clang
#
# Tests:  tova_files_tests, tova_wiki_tests (GoogleTest, discovered into CTest),
#         helper tova_atomic_write_crasher used by the crash-safety test.
# Fuzz:   tova_fuzz_decode_text, tova_fuzz_wikilinks, tova_fuzz_base64; each has a
#         CTest smoke run of TOVA_FUZZ_SMOKE_SECONDS (label "fuzz") and the target
#         `fuzz-run` runs each for TOVA_FUZZ_SECONDS (see fuzz.cmake).
include_guard(GLOBAL)

set(TOVA_FILES_CORE_DIR "${CMAKE_CURRENT_LIST_DIR}/../core" CACHE INTERNAL "")
set(TOVA_FILES_FIXTURES_DIR "${CMAKE_CURRENT_LIST_DIR}/../../tests/fixtures" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)

find_package(ICU REQUIRED COMPONENTS uc)
find_package(nlohmann_json 3 REQUIRED)

set(_tova_files_src "${TOVA_FILES_CORE_DIR}/src")
set(TOVA_FILES_SOURCES
    ${_tova_files_src}/files/atomic_write.cpp
    ${_tova_files_src}/files/base64.cpp
    ${_tova_files_src}/files/example_vault.cpp
    ${_tova_files_src}/files/file_commands.cpp
    ${_tova_files_src}/files/guard.cpp
    ${_tova_files_src}/files/host_folders.cpp
    ${_tova_files_src}/files/image_data_url.cpp
    ${_tova_files_src}/files/path_components.cpp
    ${_tova_files_src}/files/text_decode.cpp
    ${_tova_files_src}/files/text_tokens.cpp
    ${_tova_files_src}/files/tree_commands.cpp
    ${_tova_files_src}/wiki/resolve_link.cpp
    ${_tova_files_src}/wiki/scan.cpp
    ${_tova_files_src}/wiki/wikilinks.cpp
    CACHE INTERNAL "")

function(tova_files_add_sources target)
  target_sources(${target} PRIVATE ${TOVA_FILES_SOURCES})
  target_include_directories(${target} PUBLIC ${TOVA_FILES_CORE_DIR}/include)
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json PRIVATE ICU::uc)
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

function(tova_files_add_tests core_target)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(tests "${TOVA_FILES_CORE_DIR}/tests")

  add_executable(tova_atomic_write_crasher ${tests}/files/atomic_write_crasher.cpp)
  target_link_libraries(tova_atomic_write_crasher PRIVATE ${core_target})

  add_executable(tova_files_tests
      ${tests}/files/atomic_write_test.cpp
      ${tests}/files/base64_test.cpp
      ${tests}/files/crash_safety_test.cpp
      ${tests}/files/decode_test.cpp
      ${tests}/files/folders_test.cpp
      ${tests}/files/guard_test.cpp
      ${tests}/files/image_test.cpp
      ${tests}/files/read_write_test.cpp
      ${tests}/files/text_tokens_test.cpp
      ${tests}/files/tree_commands_test.cpp)
  target_include_directories(tova_files_tests PRIVATE ${tests})
  target_link_libraries(tova_files_tests PRIVATE ${core_target} GTest::gtest GTest::gtest_main)
  target_compile_definitions(tova_files_tests PRIVATE
      TOVA_ENCODING_FIXTURES="${TOVA_FILES_FIXTURES_DIR}/encodings"
      TOVA_CRASHER="$<TARGET_FILE:tova_atomic_write_crasher>")
  add_dependencies(tova_files_tests tova_atomic_write_crasher)
  gtest_discover_tests(tova_files_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS files)

  add_executable(tova_wiki_tests
      ${tests}/wiki/resolve_link_test.cpp
      ${tests}/wiki/scan_test.cpp
      ${tests}/wiki/wikilinks_test.cpp)
  target_include_directories(tova_wiki_tests PRIVATE ${tests})
  target_link_libraries(tova_wiki_tests PRIVATE ${core_target} GTest::gtest GTest::gtest_main)
  target_compile_definitions(tova_wiki_tests PRIVATE
      TOVA_ENCODING_FIXTURES="${TOVA_FILES_FIXTURES_DIR}/encodings")
  gtest_discover_tests(tova_wiki_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS wiki)
endfunction()

function(tova_files_add_fuzzers)
  set(src "${TOVA_FILES_CORE_DIR}/src")
  set(sources ${src}/text/utf8.cpp ${src}/files/text_decode.cpp ${src}/files/base64.cpp
              ${src}/wiki/wikilinks.cpp)
  foreach(name decode_text wikilinks base64)
    tova_add_fuzzer(${name} INCLUDE ${TOVA_FILES_CORE_DIR}/include SOURCES ${sources})
  endforeach()
endfunction()
