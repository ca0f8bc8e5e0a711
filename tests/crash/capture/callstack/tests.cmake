# Call stacks of real programs: a test program and a probe that carry their
# own stored options and debug data, and libraries known only by their
# exports. Included from tests/CMakeLists.txt.
if(NOT WIN32)
  return()
endif()
set(callstack_dir ${CMAKE_CURRENT_LIST_DIR})
set(callstack_options ${callstack_dir}/callstack_options.txt)

# A library's resources, compiled for the link.
function(_callstack_resource target rc)
  get_filename_component(name ${rc} NAME_WE)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res.o)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${obj}
    DEPENDS ${rc} VERBATIM)
  set_source_files_properties(${obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${obj})
endfunction()

# Two libraries without reporter data: one with a version resource, one that
# also has the resources of a package.
foreach(lib callstack_exports callstack_package)
  add_library(${lib} SHARED ${callstack_dir}/exports_dll_win.cpp)
  tarnix_target(${lib})
  set_target_properties(${lib} PROPERTIES PREFIX "")
  _callstack_resource(${lib} ${callstack_dir}/exports_dll.rc)
endforeach()
_callstack_resource(callstack_package ${callstack_dir}/package_dll.rc)

tarnix_add_program(callstack_tests
  SOURCES ${callstack_dir}/callstack_win_test.cpp
  LIBRARIES crash_win rt_win GTest::gtest_main
  OPTIONS ${callstack_options})
add_dependencies(callstack_tests callstack_exports callstack_package)
add_test(NAME callstack_tests COMMAND callstack_tests)

# The tools that tell what the names of an address should be, from the
# twin that kept DWARF (debug_oracle.py).
find_program(TARNIX_ADDR2LINE NAMES i686-w64-mingw32-addr2line)
find_program(TARNIX_CXXFILT NAMES i686-w64-mingw32-c++filt)
find_program(TARNIX_NM NAMES i686-w64-mingw32-nm)
find_program(TARNIX_PYTHON NAMES python3)
# Tells apart source files of one name where binutils' addr2line is wrong.
find_program(TARNIX_LLVM_ADDR2LINE NAMES llvm-addr2line llvm-addr2line-14)
set(callstack_oracle_args --objdump ${CMAKE_OBJDUMP} --nm ${TARNIX_NM} --addr2line ${TARNIX_ADDR2LINE}
    --cxxfilt ${TARNIX_CXXFILT} --sources ${PROJECT_SOURCE_DIR}
    $<$<BOOL:${TARNIX_LLVM_ADDR2LINE}>:--llvm-addr2line=${TARNIX_LLVM_ADDR2LINE}>)

# The probe prints its own call stack; the script compares it with its twin
# that kept DWARF, with and without the password that deciphers its names.
tarnix_add_program(callstack_probe
  SOURCES ${callstack_dir}/probe_main_win.cpp ${callstack_dir}/probe_chain_win.cpp
  LIBRARIES crash_win rt_win
  OPTIONS ${callstack_options}
  PASSWORD secret)
add_test(NAME callstack_probe
  COMMAND ${TARNIX_PYTHON} ${callstack_dir}/check_probe.py
          --probe $<TARGET_FILE:callstack_probe> --dwarf $<TARGET_FILE:callstack_probe_dwarf>
          --password secret --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh ${callstack_oracle_args})

# Benchmark, not a test: run by scripts/bench-callstack.sh.
tarnix_add_program(callstack_bench
  SOURCES ${PROJECT_SOURCE_DIR}/tests/bench/callstack_bench_win.cpp
  LIBRARIES crash_win rt_win
  OPTIONS ${callstack_options})

# Names from the debug data against addr2line and the symbol table, over
# every program that carries debug data: the lookup program reads the
# shipped file, the script samples each program's functions.
add_executable(callstack_lookup ${callstack_dir}/lookup_main_win.cpp)
tarnix_target(callstack_lookup)
target_link_libraries(callstack_lookup PRIVATE crash_win rt_win)
set_property(GLOBAL PROPERTY TARNIX_CALLSTACK_ORACLE_ARGS "${callstack_oracle_args}")
function(_callstack_debug_data_tests)
  set(callstack_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_property(oracle_args GLOBAL PROPERTY TARNIX_CALLSTACK_ORACLE_ARGS)
  get_property(programs GLOBAL PROPERTY TARNIX_PROGRAMS)
  foreach(program ${programs})
    get_property(password TARGET ${program} PROPERTY TARNIX_DEBUG_PASSWORD)
    add_test(NAME debug_data_${program}
      COMMAND ${TARNIX_PYTHON} ${callstack_dir}/check_debug_data.py
              --program $<TARGET_FILE:${program}> --dwarf $<TARGET_FILE:${program}_dwarf>
              --lookup $<TARGET_FILE:callstack_lookup> --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh
              --password=${password} ${oracle_args})
  endforeach()
endfunction()
# At the end of the configuration, when every program is known.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _callstack_debug_data_tests)

# The memory manager's entry point: a probe prints the text it writes for
# its own return addresses; the script compares it with the DWARF twin.
tarnix_add_program(fastmm_trace_probe
  SOURCES ${callstack_dir}/trace_probe_main_win.cpp
  LIBRARIES crash_win rt_win
  OPTIONS ${callstack_options})
add_dependencies(fastmm_trace_probe callstack_exports)
add_test(NAME fastmm_trace_probe
  COMMAND ${TARNIX_PYTHON} ${callstack_dir}/check_trace.py
          --probe $<TARGET_FILE:fastmm_trace_probe> --dwarf $<TARGET_FILE:fastmm_trace_probe_dwarf>
          --wine-run ${PROJECT_SOURCE_DIR}/scripts/wine-emulator.sh ${callstack_oracle_args})
