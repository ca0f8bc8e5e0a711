# The exception flow in a program that carries the reporter: reports from
# many threads at once, the filter, duplicates, the events and the send
# step; and the demonstration program's storm, console output and freeze.
# Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(flow_test_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(TARNIX_PYTHON NAMES python3)

tarnix_add_program(flow_tests WIN32
  SOURCES ${flow_test_dir}/exception_flow_win_test.cpp
  LIBRARIES crash_reporter rt_win GTest::gtest_main
  OPTIONS ${flow_test_dir}/flow_options.txt)
add_test(NAME flow_tests COMMAND flow_tests)

add_test(NAME crashdemo_flow
  COMMAND ${TARNIX_PYTHON} ${flow_test_dir}/check_flow_programs.py
          --demo $<TARGET_FILE:crashdemo> --console $<TARGET_FILE:crashdemo_console>
          --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh)

# Benchmark, not a test: run by scripts/bench-flow.sh.
tarnix_add_program(flow_bench WIN32
  SOURCES ${PROJECT_SOURCE_DIR}/tests/bench/flow_bench_win.cpp
  LIBRARIES crash_reporter rt_win
  OPTIONS ${flow_test_dir}/flow_options.txt)
