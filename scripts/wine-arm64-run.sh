#!/usr/bin/env bash
# Runs one Windows on Arm program under arm64 Wine and returns its exit
# status: the preset windows-arm64's CMAKE_CROSSCOMPILING_EMULATOR, so ctest
# runs each of its Windows tests through it.
#
#   scripts/wine-arm64-run.sh program.exe [arguments ...]
#
# Inside the session scripts/wine-arm64-session.sh has set up (make
# test-windows-arm64 runs the whole suite in one), the program runs there.
# Outside one it gets a session of its own, made for it and removed after it,
# which makes an arm64 Debian root first (about 2 minutes a program).
set -u
if [ -z "${SMP_WINE_ARM64_ROOT:-}" ] || [ -z "${WINEPREFIX:-}" ] ||
   [ ! -d "${WINEPREFIX}/drive_c" ] || [ -z "${DISPLAY:-}" ]; then
    exec bash "$(dirname "$0")/wine-arm64-session.sh" --temporary -- "$0" "$@"
fi
exec "${SMP_WINE:-wine64}" "$@"
