#!/usr/bin/env bash
# Builds the program and its machine-code check the ways users and packagers
# build it, each in a folder of its own from nothing (no compiler cache), and
# runs the check on each linked program: the measured loops must come out the
# same whatever the build type, the flags, the compiler or link-time
# optimisation. Prints each configuration's time and the total.
#
#   test-toolchains.sh [FOLDER]    (default build-toolchains)
set -euo pipefail
cd "$(dirname "$0")/.."
top=${1:-build-toolchains}
jobs=${JOBS:-$(nproc)}

# Debian's flags for a package with every hardening feature (what the
# package is built with).
hardening() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

mkdir -p "$top"
count=0
failed=()
start_all=$(date +%s)
# One configuration: its name, the compiler, CMake's arguments.
check() {
    local name=$1 compiler=$2
    shift 2
    local folder=$top/$name log=$top/$name.log start
    start=$(date +%s)
    count=$((count + 1))
    rm -rf "$folder"
    echo "== $name: CXX=$compiler $*"
    if CXX=$compiler cmake -S . -B "$folder" "$@" >"$log" 2>&1 &&
        cmake --build "$folder" -j "$jobs" --target smptest tst_disassembly >>"$log" 2>&1 &&
        "$folder/tests/tst_disassembly" >>"$log" 2>&1; then
        echo "   passed in $(($(date +%s) - start)) s"
    else
        echo "   FAILED in $(($(date +%s) - start)) s; the end of $log:"
        tail -n 30 "$log" | sed 's/^/   /'
        failed+=("$name")
    fi
}

check debug g++ -DCMAKE_BUILD_TYPE=Debug
check relwithdebinfo g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
check minsizerel g++ -DCMAKE_BUILD_TYPE=MinSizeRel
check release-ipo g++ -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
if [ "$(uname -m)" = x86_64 ]; then
    check o3-x86-64-v3 g++ -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-O3 -march=x86-64-v3"
fi
check release-vectorize g++ -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=-ftree-loop-vectorize -ftree-slp-vectorize"
# As a Debian package build passes them: no build type, the flags as they are.
check hardening g++ -DCMAKE_BUILD_TYPE=None \
    "-DCMAKE_CXX_FLAGS=$(hardening CPPFLAGS) $(hardening CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(hardening LDFLAGS)"
check clang19 clang++-19 -DCMAKE_BUILD_TYPE=Release
check clang19-lto-lld clang++-19 -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld

echo "test-toolchains: $count configurations in $(($(date +%s) - start_all)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
