# The reporter's dialogs on the screen: crashdemo.exe shows the exception
# dialog for a real report and a driver works it from outside; the smaller
# dialogs run inside the test program. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(dialog_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB dialog_sources CONFIGURE_DEPENDS ${dialog_dir}/*_win.cpp ${dialog_dir}/*_win_test.cpp)
add_executable(dialog_tests ${dialog_sources})
tarnix_target(dialog_tests)
target_link_libraries(dialog_tests PRIVATE test_support crash_win rt_win GTest::gtest_main)
add_dependencies(dialog_tests crashdemo)
add_test(NAME dialog_tests COMMAND dialog_tests)
# Pictures of every view, for a person to look at.
set_tests_properties(dialog_tests PROPERTIES ENVIRONMENT
  "CRASHDEMO_EXE=$<TARGET_FILE:crashdemo>;DIALOG_PICTURES=${CMAKE_BINARY_DIR}/dialog_pictures")
