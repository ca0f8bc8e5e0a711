# End-to-end: the real program, driven the way a person drives it. Included
# from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
file(GLOB e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(e2e_tests ${e2e_sources})
tarnix_target(e2e_tests)
target_link_libraries(e2e_tests PRIVATE test_support crash_win rt_win GTest::gtest_main)
add_dependencies(e2e_tests tarnix)
add_test(NAME e2e_tests COMMAND e2e_tests)
set_tests_properties(e2e_tests PROPERTIES ENVIRONMENT "TARNIX_EXE=$<TARGET_FILE:tarnix>")
