# The tools of a zig cross build, once the toolchain file has written the
# wrapper scripts into ${kavri_wrappers}: shared by every zig toolchain file.

set(CMAKE_CXX_COMPILER "${kavri_wrappers}/c++")
set(CMAKE_C_COMPILER "${kavri_wrappers}/cc")
set(CMAKE_AR "${kavri_wrappers}/ar" CACHE FILEPATH "The archiver" FORCE)
set(CMAKE_RANLIB "${kavri_wrappers}/ranlib" CACHE FILEPATH "The archive indexer" FORCE)

# CMake identifies and checks the compiler by linking test programs, and zig
# builds its C library, compiler-rt and libc++ for each such link in the
# flags of the test (a debug build, with the sanitizer runtime): a minute or
# more a target, spent on runtimes that the release link, in its own flags,
# builds again. With the target named, the identification only compiles;
# the checks compile static libraries, which link nothing.
set(CMAKE_CXX_COMPILER_TARGET ${KAVRI_ZIG_TARGET})
set(CMAKE_C_COMPILER_TARGET ${KAVRI_ZIG_TARGET})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Nothing of the build machine's own libraries may end up in the result.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zig links its libc++ and libc++abi into every C++ link; CMakeLists.txt then
# leaves out the GCC flags that ask for that.
set(KAVRI_CXX_RUNTIME_LINKED_IN ON)
