# Helpers every folder uses to declare its library parts, tests, fuzz targets
# and benchmarks.

# Adds each direct subfolder of the current folder that has a CMakeLists.txt,
# so that a new module is one new folder and no shared list changes.
function(wb_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# wb_add_tests(<name> [GUI] LABEL <label> SOURCES ... [LIBS ...] [ENVIRONMENT ...])
# One GoogleTest executable; main() runs the tests inside a QCoreApplication,
# or with GUI inside a QApplication (widget tests, on the offscreen platform).
function(wb_add_tests name)
  cmake_parse_arguments(T "GUI" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(main wb_test_main)
  if(T_GUI)
    set(main wb_gui_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE WB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             WB_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
endfunction()

# wb_add_fuzzer(<name> LABEL <label> SOURCES ... [LIBS ...] [CORPUS <dir>])
# The sources define LLVMFuzzerTestOneInput. With clang and WB_FUZZ the target
# is a libFuzzer binary whose test (testing/run_fuzzer.sh) runs for
# WB_FUZZ_SECONDS, or WB_FUZZ_RUNS inputs when that is 0, seeded from the
# corpus folder, growing its corpus under WB_FUZZ_CORPUS_ROOT; otherwise a
# small driver replays the corpus files as a regression test.
function(wb_add_fuzzer name)
  cmake_parse_arguments(F "" "LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/testdata/${name})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(WB_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}
      COMMAND sh ${CMAKE_SOURCE_DIR}/testing/run_fuzzer.sh $<TARGET_FILE:${name}>
              ${WB_FUZZ_RUNS} ${WB_FUZZ_SECONDS} ${CMAKE_CURRENT_BINARY_DIR}/${name}-fuzz
              "${WB_FUZZ_CORPUS_ROOT}" ${F_CORPUS})
    if(WB_FUZZ_SECONDS GREATER 0)
      # The longest tests start first, side by side; the limit leaves room
      # for loading a grown corpus and for the sanitizers' report.
      math(EXPR limit "${WB_FUZZ_SECONDS} * 2 + 120")
      set_tests_properties(${name} PROPERTIES COST ${WB_FUZZ_SECONDS} TIMEOUT ${limit})
    endif()
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing/fuzz_replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;${F_LABEL}")
endfunction()

# wb_add_benchmark(<name> SOURCES ... [LIBS ...]): run by hand, never by CTest.
function(wb_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
