#!/usr/bin/env bash
# Builds the run time of the Windows on Arm cross build (the preset
# windows-arm64, cmake/aarch64-w64-mingw32.cmake) from Debian's own source
# packages, with Debian's clang and lld:
#
#   - the mingw-w64 headers and CRT (source package mingw-w64, the version of
#     the installed mingw-w64-common), the CRT for Arm64 only
#     (--enable-libarm64) and against msvcrt.dll, as the x86-64 program;
#   - compiler-rt's builtins, libunwind, libc++abi and libc++ (source package
#     llvm-toolchain-N of the installed clang-N), static only;
#   - libssp.a, the stack protector's and the fortified calls' functions, from
#     scripts/windows-arm64-ssp.c (GCC's libssp has no build for this target).
#
#   scripts/windows-arm64-toolchain.sh [--print-root]
#
# Debian has no compiler package for aarch64-w64-mingw32; clang targets it once
# this run time exists. It goes to a cache folder outside the source tree,
#   ${SMP_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/smptest}/aarch64-w64-mingw32/<key>/
# where <key> names both source versions and this script's own checksum: while
# they match, the folder is reused and nothing is built. Its layout:
#   sysroot/         headers and libraries (the toolchain file's CMAKE_SYSROOT)
#   resource/        clang's resource folder: the installed clang's headers
#                    (a link) and the builtins library, lib/windows/
#   versions         what it was built from, and the build's times
# A build goes to a temporary folder beside it and is renamed into place only
# when complete, so an interrupted build never leaves a half-made root that
# the next run would take. --print-root prints the folder (after building it
# if needed) and nothing else on standard output.
#
# Needs root for apt-get (source lines and packages) only when something is
# missing: deb-src lines for the machine's own Debian mirror are added in a
# file of their own when no source line exists, and nothing else is changed.
set -euo pipefail

LLVM_MAJOR=${SMP_LLVM_MAJOR:-19}
APT_OPTS=(-o DPkg::Lock::Timeout=900)
PACKAGES=(clang-$LLVM_MAJOR lld-$LLVM_MAJOR llvm-$LLVM_MAJOR mingw-w64-common dpkg-dev cmake
          ninja-build make)
TARGET=aarch64-w64-mingw32
JOBS=${JOBS:-$(nproc)}

print_root=no
[ "${1:-}" = --print-root ] && print_root=yes
# Messages go to the standard error the script was started with, also from
# inside a step whose output goes to its log.
exec 3>&2
say() { echo "windows-arm64-toolchain: $*" >&3; }

ROOT_FOR="windows-arm64-toolchain"
# shellcheck source=scripts/run-as-root.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-as-root.sh"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

missing=()
for p in "${PACKAGES[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    run_as_root apt-get "${APT_OPTS[@]}" update >&2 || say "apt-get update reported errors"
    run_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${APT_OPTS[@]}" install -y \
        --no-install-recommends "${missing[@]}" >&2
fi

mingw_version=$(source_version mingw-w64-common)
llvm_version=$(source_version clang-$LLVM_MAJOR)
SSP_SOURCE=$(cd "$(dirname "$0")" && pwd)/windows-arm64-ssp.c
script_sum=$(cat "$0" "$SSP_SOURCE" | sha256sum | cut -c1-12)
key="mingw-w64_${mingw_version}+llvm-toolchain-${LLVM_MAJOR}_${llvm_version}+${script_sum}"
key=${key//[:~]/_}
cache=${SMP_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/smptest}/$TARGET
root=$cache/$key

finish() {
    [ "$print_root" = yes ] && echo "$root"
    exit 0
}
if [ -f "$root/versions" ]; then
    finish
fi

LLVM_BIN=/usr/lib/llvm-$LLVM_MAJOR/bin
[ -x "$LLVM_BIN/clang" ] || { say "no $LLVM_BIN/clang (Debian package clang-$LLVM_MAJOR)"; exit 1; }
RESOURCE_SYSTEM=$("$LLVM_BIN/clang" -print-resource-dir)

# Source lines: apt-get source needs deb-src entries. When the machine has
# none, the same Debian mirror and suites as its deb lines, in a file of ours.
has_deb_src() {
    grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! apt-cache showsrc mingw-w64 2>/dev/null | grep -q '^Package:' ||
   ! apt-cache showsrc "llvm-toolchain-$LLVM_MAJOR" 2>/dev/null | grep -q '^Package:'; then
    if ! has_deb_src; then
        codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
        # shellcheck source=scripts/debian-mirror.sh
        source "$(dirname "${BASH_SOURCE[0]}")/debian-mirror.sh"
        mirror=$(debian_mirror "$codename")
        [ -n "$mirror" ] || { say "apt's sources name no Debian mirror for $codename"; exit 1; }
        say "adding deb-src lines for Debian $codename (/etc/apt/sources.list.d/smptest-deb-src.sources)"
        run_as_root tee /etc/apt/sources.list.d/smptest-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: $mirror
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    fi
    run_as_root apt-get "${APT_OPTS[@]}" update >&2 || say "apt-get update reported errors"
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
sysroot=$stage/sysroot
resource=$stage/resource
mkdir -p "$sysroot" "$resource/lib/windows"
# clang's own headers (stddef.h, arm_neon.h ...) as installed; the resource
# folder is ours only for the builtins library beside them.
ln -s "$RESOURCE_SYSTEM/include" "$resource/include"

# Each step's output goes to a log of its own, shown only when it fails.
times=()
log=$work/step.log
set -E
trap 'say "failed; the end of its output:"; tail -40 "$log" >&3' ERR
timed() {
    local name=$1 began=$SECONDS
    shift
    "$@" >"$log" 2>&1
    times+=("$name $((SECONDS - began)) s")
    say "$name: $((SECONDS - began)) s"
}

fetch() {
    cd "$work"
    apt-get source --download-only "mingw-w64=$mingw_version" \
        "llvm-toolchain-$LLVM_MAJOR=$llvm_version"
    dpkg-source -x mingw-w64_"${mingw_version#*:}".dsc mingw >/dev/null
    dpkg-source -x llvm-toolchain-"$LLVM_MAJOR"_"${llvm_version#*:}".dsc llvm >/dev/null
    rm -f ./*.tar.* ./*.dsc
}
timed "sources (apt-get source, unpacked with Debian's patches)" fetch

# The compiler as every step calls it; the default C run time is msvcrt.dll,
# which every Windows on Arm has (and Wine's arm64 build), as for x86-64.
# The build's temporary folder is left out of the libraries (__FILE__ in
# libc++abi's messages): the same sources give the same bytes anywhere.
MAP="-ffile-prefix-map=$work=/smptest-runtime"
CC="$LLVM_BIN/clang --target=$TARGET --sysroot=$sysroot -resource-dir=$resource $MAP"
CC+=" -rtlib=compiler-rt -unwindlib=libunwind -fuse-ld=lld"
CXX="$LLVM_BIN/clang++ --target=$TARGET --sysroot=$sysroot -resource-dir=$resource $MAP"
CXX+=" -rtlib=compiler-rt -unwindlib=libunwind -stdlib=libc++ -fuse-ld=lld"
TOOLS=(AR="$LLVM_BIN/llvm-ar" RANLIB="$LLVM_BIN/llvm-ranlib" DLLTOOL="$LLVM_BIN/llvm-dlltool"
       NM="$LLVM_BIN/llvm-nm" STRIP="$LLVM_BIN/llvm-strip")

headers() {
    mkdir -p "$work/b-headers" && cd "$work/b-headers"
    "$work/mingw/mingw-w64-headers/configure" --host=$TARGET --prefix="$sysroot" \
        --with-default-msvcrt=msvcrt --with-default-win32-winnt=0x601
    make install
}
timed "mingw-w64 headers" headers

crt() {
    mkdir -p "$work/b-crt" && cd "$work/b-crt"
    "$work/mingw/mingw-w64-crt/configure" --host=$TARGET --prefix="$sysroot" \
        --disable-lib32 --disable-lib64 --disable-libarm32 --enable-libarm64 \
        --with-default-msvcrt=msvcrt CC="$CC" "${TOOLS[@]}"
    make -j"$JOBS"
    make install
}
timed "mingw-w64 CRT (libarm64)" crt

builtins() {
    cmake -S "$work/llvm/compiler-rt/lib/builtins" -B "$work/b-builtins" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
        -DCMAKE_C_COMPILER="$LLVM_BIN/clang" -DCMAKE_C_COMPILER_TARGET=$TARGET \
        -DCMAKE_C_FLAGS="--sysroot=$sysroot $MAP" -DCMAKE_ASM_COMPILER_TARGET=$TARGET \
        -DCMAKE_ASM_FLAGS="--sysroot=$sysroot $MAP" \
        -DCMAKE_AR="$LLVM_BIN/llvm-ar" -DCMAKE_RANLIB="$LLVM_BIN/llvm-ranlib" \
        -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCOMPILER_RT_BUILD_BUILTINS=ON \
        -DCOMPILER_RT_EXCLUDE_ATOMIC_BUILTIN=OFF -DLLVM_ENABLE_PER_TARGET_RUNTIME_DIR=OFF \
        -DLLVM_CONFIG_PATH="" -DCMAKE_INSTALL_PREFIX="$work/builtins-install"
    cmake --build "$work/b-builtins" -j "$JOBS"
    cmake --install "$work/b-builtins"
    find "$work/builtins-install" -name 'libclang_rt.builtins-aarch64.a' \
        -exec cp {} "$resource/lib/windows/" \;
    [ -f "$resource/lib/windows/libclang_rt.builtins-aarch64.a" ]
}
timed "compiler-rt builtins" builtins

libcxx() {
    cmake -S "$work/llvm/runtimes" -B "$work/b-runtimes" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
        -DCMAKE_C_COMPILER="$LLVM_BIN/clang" -DCMAKE_CXX_COMPILER="$LLVM_BIN/clang++" \
        -DCMAKE_C_COMPILER_TARGET=$TARGET -DCMAKE_CXX_COMPILER_TARGET=$TARGET \
        -DCMAKE_ASM_COMPILER_TARGET=$TARGET \
        -DCMAKE_C_FLAGS="--sysroot=$sysroot -resource-dir=$resource $MAP" \
        -DCMAKE_CXX_FLAGS="--sysroot=$sysroot -resource-dir=$resource $MAP" \
        -DCMAKE_ASM_FLAGS="--sysroot=$sysroot -resource-dir=$resource $MAP" \
        -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
        -DCMAKE_AR="$LLVM_BIN/llvm-ar" -DCMAKE_RANLIB="$LLVM_BIN/llvm-ranlib" \
        -DCMAKE_INSTALL_PREFIX="$sysroot" \
        -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
        -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
        -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON \
        -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_LIBDIR_SUFFIX="" \
        -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
        -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXX_HAS_WIN32_THREAD_API=ON \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_LIBDIR_SUFFIX="" \
        -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF
    cmake --build "$work/b-runtimes" -j "$JOBS"
    cmake --install "$work/b-runtimes"
}
timed "libunwind, libc++abi, libc++" libcxx

# The stack protector's and the fortified calls' functions (GCC's libssp has
# no build for this target): the library -fstack-protector builds link.
ssp() {
    $CC -O2 -Wall -Wextra -Werror -Wno-unused-command-line-argument -c "$SSP_SOURCE" -o "$work/ssp.o"
    "$LLVM_BIN/llvm-ar" rcD "$sysroot/lib/libssp.a" "$work/ssp.o"
}
timed "libssp" ssp

{
    echo "target $TARGET, built with Debian's clang-$LLVM_MAJOR $llvm_version and lld-$LLVM_MAJOR"
    echo "mingw-w64 $mingw_version (headers, CRT for Arm64 against msvcrt.dll)"
    echo "llvm-toolchain-$LLVM_MAJOR $llvm_version (compiler-rt builtins, libunwind, libc++abi, libc++)"
    printf 'time: %s\n' "${times[@]}"
} >"$stage/versions"
trap - ERR
# Earlier keys' roots are old versions: only the current one is kept.
find "$cache" -mindepth 1 -maxdepth 1 -not -name '.build.*' -exec rm -rf {} +
mv "$stage" "$root"
say "built $root"
finish
