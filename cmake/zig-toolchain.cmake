# Cross-compiles with zig's clang, which brings libc++ and the headers and
# link stubs of many C libraries: one x86-64 Linux machine then builds for
# other architectures, for musl, and against an older glibc than its own, so
# that the result loads on every glibc from that version on.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/zig-toolchain.cmake
#         -DKAVRI_ZIG=/path/to/zig -DKAVRI_ZIG_TARGET=aarch64-linux-gnu.2.17
#         -DKAVRI_HOST_TOOLS=<native build directory with embed_templates> ...
#
# KAVRI_ZIG_TARGET is zig's -target: arch-os-abi, for glibc (gnu) with its
# floor after a dot; for musl (aarch64-linux-musl) the module links musl's
# libc.so dynamically, as a musl Node.js has it. scripts/prebuild.js passes
# all three for each row of its table, and KAVRI_ZIG_CPU for a row whose
# processor is not zig's baseline for the architecture.

# try_compile projects read this file again; they get these from the cache.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVRI_ZIG KAVRI_ZIG_TARGET KAVRI_ZIG_CPU)
if(NOT KAVRI_ZIG OR NOT KAVRI_ZIG_TARGET)
  message(FATAL_ERROR "zig-toolchain.cmake needs -DKAVRI_ZIG=<zig executable> and -DKAVRI_ZIG_TARGET=<zig target>")
endif()

string(REPLACE "-" ";" kavri_target_parts "${KAVRI_ZIG_TARGET}")
list(GET kavri_target_parts 0 kavri_target_arch)
list(GET kavri_target_parts 1 kavri_target_os)
if(kavri_target_os STREQUAL "linux")
  set(CMAKE_SYSTEM_NAME Linux)
elseif(kavri_target_os STREQUAL "macos")
  set(CMAKE_SYSTEM_NAME Darwin)
elseif(kavri_target_os STREQUAL "windows")
  set(CMAKE_SYSTEM_NAME Windows)
else()
  message(FATAL_ERROR "zig-toolchain.cmake: no CMake system name for \"${kavri_target_os}\" in ${KAVRI_ZIG_TARGET}")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${kavri_target_arch})

# CMake takes one program per tool, and zig is one program with subcommands,
# so a small script per tool and target stands for `zig c++ -target ...`.
# They live beside the zig they call, outside every source and build tree.
# The CPU is zig's baseline for the architecture unless KAVRI_ZIG_CPU names
# another (zig's -mcpu, features after + or -): a release file must not
# depend on the build machine's processor.
if(NOT KAVRI_ZIG_CPU)
  set(KAVRI_ZIG_CPU baseline)
endif()
get_filename_component(kavri_zig_dir "${KAVRI_ZIG}" DIRECTORY)
set(kavri_wrappers "${kavri_zig_dir}/kavri-wrappers/${KAVRI_ZIG_TARGET}")
if(NOT KAVRI_ZIG_CPU STREQUAL "baseline")
  set(kavri_wrappers "${kavri_wrappers}-${KAVRI_ZIG_CPU}")
endif()
function(kavri_zig_wrapper name arguments)
  file(CONFIGURE OUTPUT "${kavri_wrappers}/${name}"
       CONTENT "#!/bin/sh\nexec \"${KAVRI_ZIG}\" ${arguments} \"$@\"\n")
  file(CHMOD "${kavri_wrappers}/${name}"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
kavri_zig_wrapper(c++ "c++ -target ${KAVRI_ZIG_TARGET} -mcpu=${KAVRI_ZIG_CPU}")
kavri_zig_wrapper(cc "cc -target ${KAVRI_ZIG_TARGET} -mcpu=${KAVRI_ZIG_CPU}")
kavri_zig_wrapper(ar "ar")
kavri_zig_wrapper(ranlib "ranlib")

include(${CMAKE_CURRENT_LIST_DIR}/zig-tools.cmake)
