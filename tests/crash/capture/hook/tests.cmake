# Tests of the code-hooking kit that need more than the shared test programs.
# Included from tests/CMakeLists.txt.
set(hook_test_dir ${CMAKE_CURRENT_LIST_DIR})

if(WIN32)
  # Patching live code: a program of its own, one CTest test.
  file(GLOB hook_test_sources CONFIGURE_DEPENDS ${hook_test_dir}/*_win_test.cpp ${hook_test_dir}/*_fixtures_win.cpp)
  add_executable(hook_tests ${hook_test_sources})
  tarnix_target(hook_tests)
  target_link_libraries(hook_tests PRIVATE crash_win rt_win GTest::gtest_main)
  # The program checks the length decoder against its own disassembly.
  add_custom_command(TARGET hook_tests POST_BUILD
    COMMAND sh -c "\"$0\" -d --insn-width=16 \"$1\" > \"$2\""
            ${CMAKE_OBJDUMP} $<TARGET_FILE:hook_tests> $<TARGET_FILE_DIR:hook_tests>/hook_tests.lst
    VERBATIM)
  add_test(NAME hook_tests COMMAND hook_tests)
  # Benchmark, not a test: what a hook and an unhook cost (run it with
  # scripts/wine-run.sh).
  add_executable(hook_bench ${PROJECT_SOURCE_DIR}/tests/bench/hook_bench_win.cpp ${hook_test_dir}/hook_fixtures_win.cpp)
  tarnix_target(hook_bench)
  target_link_libraries(hook_bench PRIVATE crash_win rt_win)
else()
  # The natively built decoder against the disassembly of the mingw runtime
  # libraries and of some of our own sources compiled for Windows, when the
  # cross tools are installed.
  find_program(TARNIX_MINGW_CXX i686-w64-mingw32-g++-posix)
  find_program(TARNIX_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  if(TARNIX_MINGW_CXX AND TARNIX_MINGW_OBJDUMP)
    set(listing_inputs)
    foreach(lib libstdc++.a libgcc.a libmingwex.a libwinpthread.a libmingw32.a)
      execute_process(COMMAND ${TARNIX_MINGW_CXX} -print-file-name=${lib}
                      OUTPUT_VARIABLE lib_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${lib_path}" AND EXISTS "${lib_path}")
        list(APPEND listing_inputs ${lib_path})
      endif()
    endforeach()
    file(GLOB own_sources ${PROJECT_SOURCE_DIR}/crash/capture/hook/*.cpp ${PROJECT_SOURCE_DIR}/rt/strings.cpp
         ${PROJECT_SOURCE_DIR}/rt/string_list.cpp)
    set(listing_dir ${CMAKE_CURRENT_BINARY_DIR}/insn_listing)
    foreach(src ${own_sources})
      get_filename_component(name ${src} NAME_WE)
      set(obj ${listing_dir}/${name}.obj)
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${listing_dir}
        COMMAND ${TARNIX_MINGW_CXX} -std=c++20 -O2 -g0 -fnon-call-exceptions -fno-omit-frame-pointer
                -finput-charset=UTF-8 -fexec-charset=CP1251 -DWIN32_LEAN_AND_MEAN -DNOMINMAX
                -D_WIN32_WINNT=0x0501 -DWINVER=0x0501 -I${PROJECT_SOURCE_DIR} -c ${src} -o ${obj}
        DEPENDS ${src} VERBATIM)
      list(APPEND listing_inputs ${obj})
    endforeach()
    set(listing ${listing_dir}/objdump.lst)
    add_custom_command(OUTPUT ${listing}
      COMMAND sh -c "\"$0\" -d --insn-width=16 \"$@\" > \"${listing}\"" ${TARNIX_MINGW_OBJDUMP} ${listing_inputs}
      DEPENDS ${listing_inputs} VERBATIM)
    add_custom_target(insn_listing DEPENDS ${listing})
    add_dependencies(unit_tests insn_listing)
    target_compile_definitions(unit_tests PRIVATE TARNIX_INSN_LISTING="${listing}")
  endif()
endif()
