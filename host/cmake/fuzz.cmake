# libFuzzer targets of the core (clang only).
#
#   tova_add_fuzzer(<name> INCLUDE <dir> SOURCES <files...>)
# builds tova_fuzz_<name> from fuzz/fuzz_<name>.cpp plus the sources it exercises,
# adds a CTest smoke run of TOVA_FUZZ_SMOKE_SECONDS (label "fuzz") and appends a
# TOVA_FUZZ_SECONDS run to the `fuzz-run` target; `fuzzers` builds them all.
#
# Each target compiles the sources it exercises itself, so that libFuzzer's coverage
# instrumentation reaches them whatever flags the core was built with. New inputs go
# to a corpus in the build tree; the committed seeds under fuzz/seeds/<name> are read only.
include_guard(GLOBAL)

set(TOVA_FUZZ_SMOKE_SECONDS 3 CACHE STRING "Seconds per fuzz target in the test run")
set(TOVA_FUZZ_SECONDS 120 CACHE STRING "Seconds per fuzz target for the fuzz-run target")

function(tova_fuzz_supported out)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tova_add_fuzzer name)
  cmake_parse_arguments(ARG "" "INCLUDE" "SOURCES" ${ARGN})
  tova_fuzz_supported(ok)
  if(NOT ok)
    return()
  endif()
  set(fuzz "${ARG_INCLUDE}/../fuzz")
  set(exe tova_fuzz_${name})
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
  add_executable(${exe} ${fuzz}/fuzz_${name}.cpp ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${ARG_INCLUDE})
  target_link_libraries(${exe} PRIVATE nlohmann_json::nlohmann_json ICU::uc)
  target_compile_features(${exe} PRIVATE cxx_std_20)
  target_compile_options(${exe} PRIVATE ${flags} -g -O1)
  target_link_options(${exe} PRIVATE ${flags})

  set(corpus "${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name}")
  file(MAKE_DIRECTORY "${corpus}")
  set(seeds "${fuzz}/seeds/${name}")
  set(common -timeout=10 -rss_limit_mb=2048 "${corpus}" "${seeds}")
  add_test(NAME fuzz_smoke.${name}
      COMMAND ${exe} -max_total_time=${TOVA_FUZZ_SMOKE_SECONDS} ${common})
  set_tests_properties(fuzz_smoke.${name} PROPERTIES LABELS "fuzz" TIMEOUT 120)

  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
    add_custom_target(fuzz-run)
  endif()
  add_dependencies(fuzzers ${exe})
  # Custom targets take no appended commands, so each run is its own step target.
  add_custom_target(fuzz-run-${name}
      COMMAND ${exe} -max_total_time=${TOVA_FUZZ_SECONDS} ${common}
      USES_TERMINAL DEPENDS ${exe})
  add_dependencies(fuzz-run fuzz-run-${name})
endfunction()
