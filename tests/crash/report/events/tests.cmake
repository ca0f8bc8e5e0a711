# The reporter's events between modules: a test program with a library of
# another make at a known address, and the check that tarnix.exe exports the
# event functions. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(events_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(TARNIX_PYTHON NAMES python3)

add_library(events_probe SHARED ${events_dir}/events_probe_win.cpp)
tarnix_target(events_probe)
set_target_properties(events_probe PROPERTIES PREFIX "")

file(GLOB events_test_sources CONFIGURE_DEPENDS ${events_dir}/*_win_test.cpp)
add_executable(events_tests ${events_test_sources})
tarnix_target(events_tests)
target_link_libraries(events_tests PRIVATE crash_win rt_win GTest::gtest_main)
add_dependencies(events_tests events_probe)
add_test(NAME events_tests COMMAND events_tests)
set_property(TEST events_tests APPEND PROPERTY ENVIRONMENT "EVENTS_PROBE_DLL=$<TARGET_FILE:events_probe>")

# objdump reads the export table, not the reporter.
add_test(NAME tarnix_event_exports
  COMMAND ${TARNIX_PYTHON} ${events_dir}/check_exports.py --objdump ${CMAKE_OBJDUMP} $<TARGET_FILE:tarnix>
          Bugbeacon_ExceptionNotifyEvent Bugbeacon_ExceptionActionNotifyEvent
          Bugbeacon_ExceptionErrorNotifyEvent Bugbeacon_CustomDataRequestEvent
          Bugbeacon_AttachedFilesRequestEvent Bugbeacon_CustomFieldsRequestEvent
          Bugbeacon_PasswordRequestEventEx Bugbeacon_PasswordRequestEvent)
