#!/usr/bin/env bash
# Takes smptest.png, the picture of the window: runs the built program on
# a private X server (no window manager), sets it to 8 workers reading 128K
# buffers the way a user does (clicks and the End key), copies its window once
# the rates are shown, and closes it again. Builds nothing: run `make build` first.
#
#   scripts/screenshot.sh [PATH/TO/smptest]     (default: $BUILD/qt/smptest)
#
# It writes build/pictures/smptest.png, outside the tracked tree;
# UPDATE_PICTURES=1 writes docs/smptest.png, the README's picture, and OUTPUT
# names another picture file. QT_SCALE_FACTOR=2 takes the window at twice its
# size. EMULATOR=qemu-riscv64 (with BUILD=build/riscv64) takes the picture of
# a cross build's window: its programs run under that emulator.
set -euo pipefail
# A program path given on the command line is taken from where the caller is.
program=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."

build=${BUILD:-build}
program=${program:-$build/qt/smptest}
shot=$build/tests/x11_shot
point=$build/tests/form_point
pictures=$build/pictures
[ "${UPDATE_PICTURES:-}" != 1 ] || pictures=docs
output=${OUTPUT:-$pictures/smptest.png}

for file in "$program" "$shot" "$point"; do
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
# Points of the window at scale 1, where the window puts them: the "Memory
# Read" item of Operation, the "128K" item of Memory Size, and the track bar's
# thumb at position 1 (a click there gives it the focus; End then moves it to
# 8). Each change recalibrates for 3 to 4 seconds; then 4 seconds for the
# rates of 8 workers to settle.
emulator=()
started=$(realpath "$program")
if [ -n "${EMULATOR:-}" ]; then
    emulator=("$EMULATOR")
    # x11_shot starts the program it is given; under the emulator, a script
    # that starts the program under it.
    started=$(mktemp)
    trap 'rm -f "$started"' EXIT
    printf '#!/bin/sh\nexec %q %q\n' "$EMULATOR" "$(realpath "$program")" >"$started"
    chmod +x "$started"
fi
memory_read=$("${emulator[@]}" "$point" Operation 1)
size_128k=$("${emulator[@]}" "$point" MemorySize 0)
thumb=$("${emulator[@]}" "$point" TrackBar1 1)
xvfb-run -a -s "-screen 0 1280x1024x24" "${emulator[@]}" "$shot" "$started" "$output" 4000 \
    "click:$memory_read" wait:6000 "click:$size_128k" wait:6000 "click:$thumb" key:End wait:6000
