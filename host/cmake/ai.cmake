# The AI client (streamed jobs from OpenAI- and Anthropic-compatible services): sources,
# unit tests and the fuzz target of the stream parser.
#
# Usage from the core's CMakeLists.txt:
#   include(${CMAKE_CURRENT_SOURCE_DIR}/../cmake/ai.cmake)
#   tova_ai_add_sources(tova_core)        # after add_library(tova_core ...)
#   tova_ai_add_tests(tova_core)          # when tests are built (needs enable_testing())
#   tova_ai_add_fuzzers()                 # fuzz targets, only when the compiler is clang
#
# Tests:  tova_ai_tests (GoogleTest, discovered into CTest, labels "core;ai"). They start
#         their own HTTP server on 127.0.0.1 and reach nothing else.
# Fuzz:   tova_fuzz_sse, with a CTest smoke run of TOVA_FUZZ_SMOKE_SECONDS (label "fuzz");
#         the target `fuzz-run` runs it for TOVA_FUZZ_SECONDS (see fuzz.cmake).
include_guard(GLOBAL)

set(TOVA_AI_CORE_DIR "${CMAKE_CURRENT_LIST_DIR}/../core" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)

find_package(CURL 7.85 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

set(_tova_ai_src "${TOVA_AI_CORE_DIR}/src/ai")
set(TOVA_AI_SOURCES
    ${_tova_ai_src}/client.cpp
    ${_tova_ai_src}/curl_library.cpp
    ${_tova_ai_src}/http_stream.cpp
    ${_tova_ai_src}/job_table.cpp
    ${_tova_ai_src}/request.cpp
    ${_tova_ai_src}/sse.cpp
    ${_tova_ai_src}/text.cpp
    CACHE INTERNAL "")

function(tova_ai_add_sources target)
  target_sources(${target} PRIVATE ${TOVA_AI_SOURCES})
  target_include_directories(${target} PUBLIC ${TOVA_AI_CORE_DIR}/include)
  # libcurl's header only: the library is opened when the first request needs it
  # (curl_library.cpp), so that it and its dependencies are not loaded on every start.
  target_include_directories(${target} PRIVATE
      $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json Threads::Threads
                                  PRIVATE ICU::uc ${CMAKE_DL_LIBS})
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

function(tova_ai_add_tests core_target)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(tests "${TOVA_AI_CORE_DIR}/tests/ai")
  add_executable(tova_ai_tests
      ${tests}/ai_commands_test.cpp
      ${tests}/client_cancel_test.cpp
      ${tests}/client_failure_test.cpp
      ${tests}/client_request_test.cpp
      ${tests}/client_stream_test.cpp
      ${tests}/curl_library_test.cpp
      ${tests}/job_table_test.cpp
      ${tests}/loopback_server.cpp
      ${tests}/request_test.cpp
      ${tests}/sse_test.cpp
      ${tests}/text_test.cpp)
  # The core's fake shell port and bridge-call helpers sit one folder up.
  target_include_directories(tova_ai_tests PRIVATE ${tests} ${TOVA_AI_CORE_DIR}/tests)
  # The libcurl loader's own test reaches its header beside the sources.
  target_include_directories(tova_ai_tests PRIVATE ${_tova_ai_src}
      $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(tova_ai_tests PRIVATE ${core_target} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(tova_ai_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ai TIMEOUT 60)
endfunction()

function(tova_ai_add_fuzzers)
  tova_add_fuzzer(sse INCLUDE ${TOVA_AI_CORE_DIR}/include
      SOURCES ${_tova_ai_src}/sse.cpp ${_tova_ai_src}/text.cpp
              ${TOVA_AI_CORE_DIR}/src/text/utf8.cpp)
endfunction()
