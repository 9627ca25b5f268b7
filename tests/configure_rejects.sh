#!/usr/bin/env bash
# A flag that would put code of its own into the measured loops stops the
# configure with one message naming it, before anything is built.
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
exit $((failures > 0))
