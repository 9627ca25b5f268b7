#!/usr/bin/env bash
# Runs one Windows program under Wine in the session scripts/wine-session.sh
# has set up, and returns the program's exit status: the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs each Windows test through it.
#
#   scripts/wine-run.sh program.exe [arguments ...]
#
# Outside a session it stops rather than make or use the user's own ~/.wine.
set -u
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "${WINEPREFIX}/drive_c" ] || [ -z "${DISPLAY:-}" ]; then
    echo "wine-run: no Wine session; run this inside scripts/wine-session.sh (make test-windows does)" >&2
    exit 1
fi
wine="${SMP_WINE:-}"
if [ -z "$wine" ]; then
    wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
fi
# Wine's helpers (services, explorer, conhost) belong to the session's server
# and outlive the program; they get none of its pipes.
exec "$wine" "$@"
