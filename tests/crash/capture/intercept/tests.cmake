# Interception: the demonstration program's whole matrix under Wine, and the
# test program of the capture's edge cases. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(intercept_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(TARNIX_PYTHON NAMES python3)
find_program(TARNIX_ADDR2LINE NAMES i686-w64-mingw32-addr2line)

# crashdemo.exe for every FAULT in every WHERE; its addresses checked with
# nm and objdump on its twin that kept DWARF, its stored reports and their
# XML copy read back by Python.
add_test(NAME crashdemo_matrix
  COMMAND ${TARNIX_PYTHON} ${intercept_dir}/check_crashdemo.py
          --demo $<TARGET_FILE:crashdemo> --dwarf $<TARGET_FILE:crashdemo_dwarf>
          --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP} --addr2line ${TARNIX_ADDR2LINE}
          --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh)

# The capture's edge cases, start-up and shut-down: a program that carries
# stored options (so that the reporter starts in it) and starts and stops
# the reporter itself.
file(GLOB intercept_test_sources CONFIGURE_DEPENDS ${intercept_dir}/*_win_test.cpp ${intercept_dir}/*_fixtures_win.cpp)
add_executable(intercept_tests ${intercept_test_sources})
tarnix_target(intercept_tests)
target_link_libraries(intercept_tests PRIVATE crash_win rt_win GTest::gtest_main)
tarnix_add_bbdata(intercept_tests ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
add_test(NAME intercept_tests COMMAND intercept_tests)

# A library that carries the reporter: loaded by intercept_tests, it defers
# to the program's exception manager.
add_library(intercept_library SHARED ${intercept_dir}/library_win.cpp)
tarnix_target(intercept_library)
target_link_libraries(intercept_library PRIVATE crash_reporter rt_win)
set_target_properties(intercept_library PROPERTIES PREFIX "")
tarnix_add_bbdata(intercept_library ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
add_dependencies(intercept_tests intercept_library)
set_property(TEST intercept_tests APPEND PROPERTY ENVIRONMENT "INTERCEPT_LIBRARY_DLL=$<TARGET_FILE:intercept_library>")

# Benchmark, not a test: run by scripts/bench-intercept.sh. The two probes
# differ only in carrying the reporter.
add_executable(intercept_bench ${PROJECT_SOURCE_DIR}/tests/bench/intercept_bench_win.cpp)
tarnix_target(intercept_bench)
target_link_libraries(intercept_bench PRIVATE crash_win rt_win)
tarnix_add_bbdata(intercept_bench ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
foreach(probe startup_probe_with startup_probe_without)
  add_executable(${probe} ${PROJECT_SOURCE_DIR}/tests/bench/startup_probe_win.cpp)
  tarnix_target(${probe})
  tarnix_add_bbdata(${probe} ${PROJECT_SOURCE_DIR}/demo/crashdemo/crashdemo_options.txt)
  # Shipped programs carry no DWARF, which the system would map as well.
  add_custom_command(TARGET ${probe} POST_BUILD COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${probe}> VERBATIM)
endforeach()
target_link_libraries(startup_probe_with PRIVATE crash_reporter rt_win)
target_link_libraries(startup_probe_without PRIVATE crash_win rt_win)
add_dependencies(intercept_bench startup_probe_with startup_probe_without)
