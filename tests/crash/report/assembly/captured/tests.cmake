# The whole report for exceptions the reporter really captured: a program
# that carries stored options and debug data (so that stacks come with
# names) and starts the reporter, and the benchmark of assembly. Included
# from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(captured_dir ${CMAKE_CURRENT_LIST_DIR})
set(intercept_fixtures ${PROJECT_SOURCE_DIR}/tests/crash/capture/intercept/intercept_fixtures_win.cpp)

tarnix_add_program(report_tests
  SOURCES ${captured_dir}/report_capture_win_test.cpp ${intercept_fixtures}
  LIBRARIES crash_win rt_win GTest::gtest_main
  OPTIONS ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
add_test(NAME report_tests COMMAND report_tests)

# Benchmark, not a test: assembly of one captured exception's report.
tarnix_add_program(report_bench
  SOURCES ${PROJECT_SOURCE_DIR}/tests/bench/report_bench_win.cpp
  LIBRARIES crash_win rt_win
  OPTIONS ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
