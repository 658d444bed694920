# Cross-compiles the addon for macOS on a Linux machine: zig's clang compiles
# against the macOS C headers zig carries and builds the libc++ that is linked
# in; LLVM's Mach-O linker (ld64.lld, `apt-get install lld-16`) does the final
# link of the addon, because zig's own Mach-O linker takes no list of exported
# symbols, and without one the static libc++ would export operator new and
# delete beside napi_register_module_v1.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake
#         -DKAVRI_ZIG=/path/to/zig -DKAVRI_ZIG_TARGET=aarch64-macos.11.0
#         -DKAVRI_HOST_TOOLS=<native build directory with embed_templates> ...
#
# KAVRI_ZIG_TARGET is zig's -target: arch-macos, with the oldest macOS the
# file must load on after a dot. KAVRI_LD64 names another ld64.lld.

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVRI_ZIG KAVRI_ZIG_TARGET KAVRI_LD64)
if(NOT KAVRI_ZIG OR NOT KAVRI_ZIG_TARGET)
  message(FATAL_ERROR "zig-macos.cmake needs -DKAVRI_ZIG=<zig executable> and -DKAVRI_ZIG_TARGET=<arch>-macos.<version>")
endif()
if(NOT KAVRI_ZIG_TARGET MATCHES "^(x86_64|aarch64)-macos(\\.[0-9.]+)?$")
  message(FATAL_ERROR "zig-macos.cmake: ${KAVRI_ZIG_TARGET} is not an x86_64 or aarch64 macOS target")
endif()
set(kavri_zig_arch ${CMAKE_MATCH_1})
# The names ld64 gives the architectures.
if(kavri_zig_arch STREQUAL "aarch64")
  set(kavri_macho_arch arm64)
else()
  set(kavri_macho_arch x86_64)
endif()

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${kavri_zig_arch})

if(NOT KAVRI_LD64)
  find_program(KAVRI_LD64 NAMES ld64.lld ld64.lld-18 ld64.lld-17 ld64.lld-16
               PATHS /usr/lib/llvm-18/bin /usr/lib/llvm-17/bin /usr/lib/llvm-16/bin NO_CACHE)
endif()
if(NOT KAVRI_LD64)
  message(FATAL_ERROR "zig-macos.cmake: ld64.lld not found (`apt-get install lld-16`, or -DKAVRI_LD64=<ld64.lld>)")
endif()

get_filename_component(kavri_zig_dir "${KAVRI_ZIG}" DIRECTORY)
set(kavri_libsystem "${kavri_zig_dir}/lib/libc/darwin/libSystem.tbd")
if(NOT EXISTS "${kavri_libsystem}")
  message(FATAL_ERROR "zig-macos.cmake: ${kavri_libsystem} not found: ${KAVRI_ZIG} does not carry the macOS link stubs")
endif()

# One small script per tool stands for `zig <tool> -target ...`, beside the
# zig it calls and outside every source and build tree. The CPU is zig's
# baseline for the architecture, never the build machine's.
#
# The compiler script passes everything to zig except the link of a bundle
# (CMake's form of a MODULE library on Apple). That link runs twice: zig
# first, as an ordinary dylib link, which settles and prints
# (ZIG_VERBOSE_LINK) every input: the objects, its libc++ and libc++abi built
# for this very target, compiler-rt and the macOS floor. The same link is then
# done by ld64.lld, as a bundle, with the list of exported symbols that zig
# would have refused. A release file drops its local symbols as on Linux.
set(kavri_wrappers "${kavri_zig_dir}/kavri-wrappers/${KAVRI_ZIG_TARGET}-ld64")
set(kavri_cxx_script [=[#!/bin/sh
zig='@KAVRI_ZIG@'
target='@KAVRI_ZIG_TARGET@'
case " $* " in
  *" -bundle "*) ;;
  *) exec "$zig" c++ -target "$target" -mcpu=baseline "$@" ;;
esac
exports=''
strip=''
count=$#
while [ "$count" -gt 0 ]; do
  argument=$1
  shift
  count=$((count - 1))
  case $argument in
    -bundle) set -- "$@" -shared ;;
    -Wl,-exported_symbols_list,*) exports=${argument#-Wl,-exported_symbols_list,} ;;
    -Wl,--strip-all | -Wl,-s | -s) strip='-x -S' ;;
    *) set -- "$@" "$argument" ;;
  esac
done
log=$(mktemp) || exit 1
ZIG_VERBOSE_LINK=1 "$zig" c++ -target "$target" -mcpu=baseline "$@" 2>"$log"
status=$?
grep -v '^zig \(ld\|ar\) ' "$log" >&2
plan=$(grep '^zig ld ' "$log" | tail -n 1)
rm -f "$log"
[ "$status" -eq 0 ] || exit "$status"
if [ -z "$plan" ]; then
  echo "zig-macos: zig printed no link line to repeat with ld64.lld" >&2
  exit 1
fi
set -f
set --
for argument in ${plan#zig ld }; do
  case $argument in
    -dylib) set -- "$@" -bundle ;;
    -lSystem) set -- "$@" '@kavri_libsystem@' ;;
    *) set -- "$@" "$argument" ;;
  esac
done
exec '@KAVRI_LD64@' -arch '@kavri_macho_arch@' ${exports:+-exported_symbols_list "$exports"} $strip "$@"
]=])
file(CONFIGURE OUTPUT "${kavri_wrappers}/c++" CONTENT "${kavri_cxx_script}" @ONLY)
function(kavri_zig_wrapper name arguments)
  file(CONFIGURE OUTPUT "${kavri_wrappers}/${name}"
       CONTENT "#!/bin/sh\nexec \"${KAVRI_ZIG}\" ${arguments} \"$@\"\n")
endfunction()
kavri_zig_wrapper(cc "cc -target ${KAVRI_ZIG_TARGET} -mcpu=baseline")
kavri_zig_wrapper(ar "ar")
kavri_zig_wrapper(ranlib "ranlib")
file(CHMOD "${kavri_wrappers}/c++" "${kavri_wrappers}/cc" "${kavri_wrappers}/ar" "${kavri_wrappers}/ranlib"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(${CMAKE_CURRENT_LIST_DIR}/zig-tools.cmake)
