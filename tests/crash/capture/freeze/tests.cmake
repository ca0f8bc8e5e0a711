# The freeze watchdog with real windows: a program that carries stored
# options (the watchdog on, a one-second time-out) and starts the reporter
# itself; and the benchmark of its detection latency, run by hand, never by
# CTest. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(freeze_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(freeze_tests ${freeze_test_dir}/freeze_watchdog_win_test.cpp)
tarnix_target(freeze_tests)
target_link_libraries(freeze_tests PRIVATE crash_win rt_win GTest::gtest_main)
tarnix_add_bbdata(freeze_tests ${freeze_test_dir}/freeze_options.txt)
add_test(NAME freeze_tests COMMAND freeze_tests)

add_executable(freeze_bench ${PROJECT_SOURCE_DIR}/tests/bench/freeze_bench_win.cpp)
tarnix_target(freeze_bench)
target_link_libraries(freeze_bench PRIVATE crash_win rt_win)
tarnix_add_bbdata(freeze_bench ${freeze_test_dir}/freeze_options.txt)
