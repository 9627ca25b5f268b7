#!/usr/bin/env bash
# A flag that would put code of its own into the measured loops, or a
# processor without hand-written loops, stops the configure with one message
# naming it, before anything is built.
#
#   configure_rejects.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1
compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# Each flag, as CXXFLAGS would bring it, and the name the message must give.
while IFS="|" read -r flags named; do
    rm -rf "$work/build"
    if CXX=$compiler CXXFLAGS="$flags" cmake -S "$source_dir" -B "$work/build" >"$work/log" 2>&1; then
        echo "FAIL: CXXFLAGS=\"$flags\" configured"
        failures=$((failures + 1))
    # CMake wraps the message: compared with its lines joined.
    elif ! tr -s ' \n' '  ' <"$work/log" |
        grep -qF "the flag $named (in CMAKE_CXX_FLAGS or CXXFLAGS) is not supported"; then
        echo "FAIL: CXXFLAGS=\"$flags\" stopped without naming $named:"
        cat "$work/log"
        failures=$((failures + 1))
    else
        echo "ok: CXXFLAGS=\"$flags\" stops the configure naming $named"
    fi
done <<'CASES'
-O2 --coverage|--coverage
-fprofile-generate=/tmp/p|-fprofile-generate
-g -fsanitize=address|-fsanitize
-finstrument-functions|-finstrument-functions
CASES

# A processor with no hand-written loops stops it too, naming the four that
# have them (a toolchain file that says the host compiler builds for it).
rm -rf "$work/build"
cat >"$work/ppc64le.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
TOOLCHAIN
expected='kernels are hand-written for x86-64, AArch64, 32-bit Arm (ARMv7-A, armhf) and RISC-V 64 (RV64GC) and are not available on ppc64le'
if CXX=$compiler cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$work/ppc64le.cmake" \
    >"$work/log" 2>&1; then
    echo "FAIL: a build for ppc64le configured"
    failures=$((failures + 1))
elif ! tr -s ' \n' '  ' <"$work/log" | grep -qF "$expected"; then
    echo "FAIL: a build for ppc64le stopped without naming the four processors:"
    cat "$work/log"
    failures=$((failures + 1))
else
    echo "ok: a build for ppc64le stops the configure naming the four processors"
fi
exit $((failures > 0))
