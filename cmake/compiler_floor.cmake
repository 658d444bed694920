# The oldest C++ compilers that build the sources, checked as soon as
# project() has identified the compiler, before anything of ours compiles:
# an older one would fail on the C++20 it lacks with pages of errors that do
# not say what was found. Zig's clang is Clang to CMake.
#
# Clang mostly builds against GCC's C++ library, libstdc++, which has to be
# as new as GCC 10 whichever compiler uses it: that is a probe of its own.
#
# Each row: CMake's compiler id, the name people know it by, the floor.
set(KAVRI_COMPILER_FLOORS
    "GNU|GCC|10"
    "Clang|Clang|12"
    "AppleClang|Apple Clang|13")

include(CheckCXXSourceCompiles)

function(kavri_check_compiler_floor)
  set(found_name "${CMAKE_CXX_COMPILER_ID}")
  if(NOT found_name)
    set(found_name "a compiler CMake does not know")
  endif()
  set(found_floor "")
  set(needed "")
  foreach(row ${KAVRI_COMPILER_FLOORS})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 id)
    list(GET row 1 name)
    list(GET row 2 floor)
    list(APPEND needed "${name} ${floor} or newer")
    if(CMAKE_CXX_COMPILER_ID STREQUAL id)
      set(found_name "${name}")
      set(found_floor "${floor}")
    endif()
  endforeach()
  list(POP_BACK needed last_needed)
  list(JOIN needed ", " needed)
  set(needed "${needed}, or ${last_needed}")
  string(STRIP "${found_name} ${CMAKE_CXX_COMPILER_VERSION}" found)
  set(found "${found} (${CMAKE_CXX_COMPILER})")

  if(NOT found_floor OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS found_floor)
    # The leading space keeps CMake from wrapping the line.
    message(FATAL_ERROR " create-kavri-app needs ${needed} to build from source; found ${found}")
  endif()

  # Checked again on every configuration: installing a newer GCC changes
  # the library that the same Clang finds.
  unset(KAVRI_CXX_LIBRARY_NEW_ENOUGH CACHE)
  set(CMAKE_REQUIRED_QUIET ON)
  # Compiled only: a linker that fails must not read as an old library.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  check_cxx_source_compiles([=[
#include <cstddef>
#if defined(__GLIBCXX__) && (!defined(_GLIBCXX_RELEASE) || _GLIBCXX_RELEASE < 10)
#error libstdc++ older than GCC 10's
#endif
]=] KAVRI_CXX_LIBRARY_NEW_ENOUGH)
  if(NOT KAVRI_CXX_LIBRARY_NEW_ENOUGH)
    message(FATAL_ERROR " create-kavri-app needs the C++ library of GCC 10 or newer (libstdc++) to build from source; "
                        "${found} uses an older one")
  endif()
  message(STATUS "C++ compiler: ${found}, which is ${found_name} ${found_floor} or newer")
endfunction()
kavri_check_compiler_floor()
