# Configures the project with GCC made to report other compilers and versions,
# and checks that compiler_floor.cmake refuses the ones below the floor with
# its one line and lets the others through.
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch directory> -DGXX=<g++> -P check_compiler_floor.cmake
#
# CMake tells compilers apart by the predefined macros of the program it
# compiles first, and it compiles that with CXXFLAGS: defining the macros
# there changes what it finds.
set(gcc_9_4 "-U__GNUC__ -D__GNUC__=9 -U__GNUC_MINOR__ -D__GNUC_MINOR__=4 -U__GNUC_PATCHLEVEL__ -D__GNUC_PATCHLEVEL__=0")
set(gcc_10_1 "-U__GNUC__ -D__GNUC__=10 -U__GNUC_MINOR__ -D__GNUC_MINOR__=1 -U__GNUC_PATCHLEVEL__ -D__GNUC_PATCHLEVEL__=0")
set(clang_11_1 "-D__clang__=1 -D__clang_major__=11 -D__clang_minor__=1 -D__clang_patchlevel__=0")
set(clang_12_0 "-D__clang__=1 -D__clang_major__=12 -D__clang_minor__=0 -D__clang_patchlevel__=0")
set(apple_clang_12_0_5 "-D__clang__=1 -D__apple_build_version__=12050022 -D__clang_major__=12 -D__clang_minor__=0 -D__clang_patchlevel__=5")

# Each row: the macros, then what the line must say was found, or "accepted".
set(cases
    "gcc_9_4|GCC 9.4.0"
    "gcc_10_1|accepted"
    "clang_11_1|Clang 11.1.0"
    "clang_12_0|accepted"
    "apple_clang_12_0_5|Apple Clang 12.0.5.12050022")
set(needed "GCC 10 or newer, Clang 12 or newer, or Apple Clang 13 or newer")

set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 macros)
  list(GET case 1 expected)
  set(build_dir ${WORK_DIR}/${macros})
  file(REMOVE_RECURSE ${build_dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${${macros}}"
            ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build_dir} -DCMAKE_CXX_COMPILER=${GXX}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCHALL "[^\n]*create-kavri-app needs[^\n]*" lines "${output}")
  if(expected STREQUAL "accepted")
    if(NOT status EQUAL 0 OR lines)
      string(APPEND failures "${macros}: expected the configuration to pass the floor, got status ${status}:\n${output}\n")
    endif()
  else()
    set(line "   create-kavri-app needs ${needed} to build from source; found ${expected} (${GXX})")
    if(status EQUAL 0 OR NOT lines STREQUAL line)
      string(APPEND failures "${macros}: expected status 1 and the line\n${line}\ngot status ${status}:\n${output}\n")
    endif()
  endif()
  file(REMOVE_RECURSE ${build_dir})
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
