# Common settings for the project's own targets.
function(tarnix_target tgt)
  # clang has no execution character set but UTF-8; it builds only the fuzz
  # targets, where the Russian texts do not matter.
  target_compile_options(${tgt} PRIVATE
    -finput-charset=UTF-8 $<$<NOT:$<CXX_COMPILER_ID:Clang>>:-fexec-charset=CP1251>
    -Wall -Wextra -Wno-missing-field-initializers)
  target_include_directories(${tgt} PUBLIC ${PROJECT_SOURCE_DIR})
  if(WIN32)
    target_compile_definitions(${tgt} PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  endif()
endfunction()

# A subsystem folder gives two libraries: <name>_core from the platform-free
# sources (built for both targets) and <name>_win from the *_win.cpp sources.
function(tarnix_subsystem name)
  cmake_parse_arguments(A "" "" "CORE_DEPS;WIN_DEPS;WIN_LIBS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(core ${all})
  list(FILTER core EXCLUDE REGEX "_win\\.cpp$")
  set(win ${all})
  list(FILTER win INCLUDE REGEX "_win\\.cpp$")
  add_library(${name}_core STATIC ${core})
  tarnix_target(${name}_core)
  target_link_libraries(${name}_core PUBLIC ${A_CORE_DEPS})
  if(WIN32 AND win)
    add_library(${name}_win STATIC ${win})
    tarnix_target(${name}_win)
    target_link_libraries(${name}_win PUBLIC ${name}_core ${A_WIN_DEPS} ${A_WIN_LIBS})
  endif()
endfunction()
