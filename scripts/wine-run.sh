#!/usr/bin/env bash
# Runs one Windows program under Wine and returns the program's exit status:
# the cross build's CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs each Windows
# test through it.
#
#   scripts/wine-run.sh program.exe [arguments ...]
#
# Inside the session scripts/wine-session.sh has set up (make test-windows
# runs the whole suite in one), the program runs there. Outside one it gets a
# session of its own, made for it and removed after it (6 to 25 s more, one
# such session at a time), so
# `ctest --preset windows` and `cmake --workflow --preset windows` work as
# they are; the user's own ~/.wine is never made or used.
set -u
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "${WINEPREFIX}/drive_c" ] || [ -z "${DISPLAY:-}" ]; then
    exec bash "$(dirname "$0")/wine-session.sh" --temporary -- "$0" "$@"
fi
wine="${SMP_WINE:-}"
if [ -z "$wine" ]; then
    # shellcheck source=scripts/wine-programs.sh
    source "$(dirname "$0")/wine-programs.sh"
    wine=$(find_wine_program wine64 wine) || { echo "wine-run: wine64 or wine not found" >&2; exit 1; }
fi
# Wine's helpers (services, explorer, conhost) belong to the session's server
# and outlive the program; they get none of its pipes.
exec "$wine" "$@"
