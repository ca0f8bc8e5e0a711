# Captures of real windows and screens under Wine, each written as PNG and
# as a 24-bit BMP of the same pixels, checked by check_screenshots.py with
# ImageMagick and Python. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(shot_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(TARNIX_PYTHON NAMES python3)

add_executable(screenshot_tests ${shot_dir}/screenshot_capture_win_test.cpp)
tarnix_target(screenshot_tests)
target_link_libraries(screenshot_tests PRIVATE test_support crash_win rt_win GTest::gtest_main)
add_test(NAME screenshot_tests
  COMMAND ${TARNIX_PYTHON} ${shot_dir}/check_screenshots.py --exe $<TARGET_FILE:screenshot_tests>
          --emulator ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh
          --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh --demo $<TARGET_FILE:crashdemo>)

# Benchmark, not a test: encoding a captured screen, run by
# scripts/bench-screenshot.sh.
add_executable(screenshot_bench ${PROJECT_SOURCE_DIR}/tests/bench/screenshot_bench_win.cpp)
tarnix_target(screenshot_bench)
target_link_libraries(screenshot_bench PRIVATE test_support crash_win rt_win)
