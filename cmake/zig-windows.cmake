# Cross-compiles for Windows with zig: its clang, libc++ and the MinGW-w64 C
# library, so one Linux machine builds the win32-x64 and win32-arm64 addons
# (KAVRI_ZIG_TARGET x86_64-windows-gnu, the default, or aarch64-windows-gnu).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/zig-windows.cmake -DKAVRI_ZIG=/path/to/zig
#         -DKAVRI_HOST_TOOLS=<native build directory with embed_templates> ...
#
# The compiler wrappers and the host generators are those of the Linux cross
# builds (zig-toolchain.cmake); Windows adds an import library for node.exe,
# made with zig's dlltool from a def file of the N-API functions the addon
# calls.

if(NOT KAVRI_ZIG_TARGET)
  set(KAVRI_ZIG_TARGET x86_64-windows-gnu)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/zig-toolchain.cmake)

# dlltool makes an import library for the machine it is told, x86-64 unless
# told otherwise.
if(kavri_target_arch STREQUAL "aarch64")
  kavri_zig_wrapper(dlltool "dlltool -m arm64")
else()
  kavri_zig_wrapper(dlltool "dlltool -m i386:x86-64")
endif()
set(CMAKE_DLLTOOL "${kavri_wrappers}/dlltool" CACHE FILEPATH "The import library maker" FORCE)

# Programs built for Windows, the unit tests among them, run here under Wine
# when the build names it (-DKAVRI_WINE=/usr/bin/wine).
if(KAVRI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KAVRI_WINE}")
endif()
