#!/usr/bin/env bash
# Takes docs/smptest.png, the picture of the window: runs the built program on
# a private X server (no window manager), copies its window once the rates are
# shown, and closes it again. Builds nothing: run `make build` first.
#
#   scripts/screenshot.sh [PATH/TO/smptest]     (default: $BUILD/app/smptest)
set -euo pipefail
# A program path given on the command line is taken from where the caller is.
program=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."

build=${BUILD:-build}
program=${program:-$build/app/smptest}
shot=$build/tests/x11_shot
output=docs/smptest.png

for file in "$program" "$shot"; do
    if [ ! -x "$file" ]; then
        echo "screenshot: $file is missing; build first (make build)" >&2
        exit 1
    fi
done
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "screenshot: xvfb-run is missing (Debian package xvfb)" >&2
    exit 1
fi

mkdir -p "$(dirname "$output")"
# x11_shot waits for the window, then 3000 ms for the rates to be shown.
xvfb-run -a -s "-screen 0 1280x1024x24" "$shot" "$(realpath "$program")" "$output" 3000
