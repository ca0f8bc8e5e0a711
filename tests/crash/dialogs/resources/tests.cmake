# The dialogs' bitmaps in the programs that carry the reporter, read from
# the files by a reader of their own. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
find_program(TARNIX_PYTHON NAMES python3)
add_test(NAME reporter_bitmaps
  COMMAND ${TARNIX_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_bitmaps.py
          --bitmaps ${PROJECT_SOURCE_DIR}/crash/dialogs/resources
          $<TARGET_FILE:tarnix> $<TARGET_FILE:crashdemo> $<TARGET_FILE:win_tests>)
