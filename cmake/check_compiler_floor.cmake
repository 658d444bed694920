# Configures the project with GCC made to report other compilers and versions,
# or an older C++ library, and checks that compiler_floor.cmake refuses the
# ones below the floor with its one line and lets the others through.
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch directory> -DGXX=<g++>
#         -DGXX_VERSION=<its version> -P check_compiler_floor.cmake
#
# CMake tells compilers apart by the predefined flags of the program it
# compiles first, and it compiles that with CXXFLAGS: defining the flags
# there changes what it finds.
set(gcc_9_4 "-U__GNUC__ -D__GNUC__=9 -U__GNUC_MINOR__ -D__GNUC_MINOR__=4 -U__GNUC_PATCHLEVEL__ -D__GNUC_PATCHLEVEL__=0")
set(gcc_10_1 "-U__GNUC__ -D__GNUC__=10 -U__GNUC_MINOR__ -D__GNUC_MINOR__=1 -U__GNUC_PATCHLEVEL__ -D__GNUC_PATCHLEVEL__=0")
set(clang_11_1 "-D__clang__=1 -D__clang_major__=11 -D__clang_minor__=1 -D__clang_patchlevel__=0")
set(clang_12_0 "-D__clang__=1 -D__clang_major__=12 -D__clang_minor__=0 -D__clang_patchlevel__=0")
set(apple_clang_12_0_5 "-D__clang__=1 -D__apple_build_version__=12050022 -D__clang_major__=12 -D__clang_minor__=0 -D__clang_patchlevel__=5")
# The C++ library of GCC 9, as far as the floor looks at it: a <cstddef>
# found before the real one.
set(library_9 "-isystem ${WORK_DIR}/libstdc++-9")
file(WRITE ${WORK_DIR}/libstdc++-9/cstddef "#define __GLIBCXX__ 20210601\n#define _GLIBCXX_RELEASE 9\n")

# Each row: the flags, then what must be said to have been found, with the
# floor it is below: the compiler's or the C++ library's; or "accepted".
set(cases
    "gcc_9_4|compiler|GCC 9.4.0 (${GXX})"
    "gcc_10_1|accepted"
    "clang_11_1|compiler|Clang 11.1.0 (${GXX})"
    "clang_12_0|accepted"
    "apple_clang_12_0_5|compiler|Apple Clang 12.0.5.12050022 (${GXX})"
    "library_9|library|GCC ${GXX_VERSION} (${GXX})")
set(compiler_line "create-kavri-app needs GCC 10 or newer, Clang 12 or newer, or Apple Clang 13 or newer to build from source; found <found>")
set(library_line "create-kavri-app needs the C++ library of GCC 10 or newer (libstdc++) to build from source; <found> uses an older one")

set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 flags)
  list(GET case 1 floor)
  set(build_dir ${WORK_DIR}/${flags})
  file(REMOVE_RECURSE ${build_dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${${flags}}"
            ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build_dir} -DCMAKE_CXX_COMPILER=${GXX}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCHALL "[^\n]*create-kavri-app needs[^\n]*" lines "${output}")
  if(floor STREQUAL "accepted")
    if(NOT status EQUAL 0 OR lines)
      string(APPEND failures "${flags}: expected the configuration to pass the floor, got status ${status}:\n${output}\n")
    endif()
  else()
    list(GET case 2 found)
    string(REPLACE "<found>" "${found}" line "${${floor}_line}")
    set(line "   ${line}")
    if(status EQUAL 0 OR NOT lines STREQUAL line)
      string(APPEND failures "${flags}: expected status 1 and the line\n${line}\ngot status ${status}:\n${output}\n")
    endif()
  endif()
  file(REMOVE_RECURSE ${build_dir})
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
