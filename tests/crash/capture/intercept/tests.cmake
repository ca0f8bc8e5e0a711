# Interception: the demonstration program's whole matrix under Wine, and the
# test program of the capture's edge cases. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(intercept_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(TARNIX_PYTHON NAMES python3)

# crashdemo.exe for every FAULT in every WHERE; its addresses checked with
# nm and objdump on its twin that kept DWARF.
add_test(NAME crashdemo_matrix
  COMMAND ${TARNIX_PYTHON} ${intercept_dir}/check_crashdemo.py
          --demo $<TARGET_FILE:crashdemo> --dwarf $<TARGET_FILE:crashdemo_dwarf>
          --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP}
          --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh)
