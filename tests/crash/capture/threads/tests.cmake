# The thread hooks with live threads: a program of its own that installs
# only the kit, the main thread's registration and the thread hooks, and
# carries stored options and debug data so that stacks come with names; and
# a library that carries the reporter and defers its thread events to the
# program. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(threads_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(thread_deferring SHARED ${threads_test_dir}/deferring_library_win.cpp)
tarnix_target(thread_deferring)
target_link_libraries(thread_deferring PRIVATE crash_win rt_win)
set_target_properties(thread_deferring PROPERTIES PREFIX "")

file(GLOB threads_test_sources CONFIGURE_DEPENDS ${threads_test_dir}/*_win_test.cpp
     ${threads_test_dir}/*_fixtures_win.cpp)
tarnix_add_program(thread_tests
  SOURCES ${threads_test_sources}
  LIBRARIES crash_win rt_win GTest::gtest_main
  OPTIONS ${threads_test_dir}/threads_options.txt)
add_dependencies(thread_tests thread_deferring)
add_test(NAME thread_tests COMMAND thread_tests)
