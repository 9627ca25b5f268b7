#!/usr/bin/env bash
# make run asks for a display before it installs or builds anything: without
# one (no variable set, an X server that does not answer, a Wayland socket
# that is not there) it stops with one line saying what to do, and neither
# apt-get, dpkg-query, sudo nor cmake has run; with a display that answers
# it goes on to build. Those tools are stand-ins here that only note their
# call, so nothing is installed or built whatever make does.
#
#   make_display_check.sh SOURCE_DIR     (under xvfb-run: DISPLAY answers)
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/runtime"
for tool in apt-get dpkg-query sudo cmake; do
    printf '#!/bin/sh\necho %s >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
faults=0
fault() {
    echo "FAULT: $*"
    faults=$((faults + 1))
}
# make run with the environment's display variables replaced by "$@".
make_run() {
    rm -f "$work/called"
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" PATH="$work/bin:$PATH" \
        "$@" make --no-print-directory -C "$source_dir" run 2>&1
}
for case in "no display:" "no such X server:DISPLAY=:229" \
    "no such Wayland socket:WAYLAND_DISPLAY=wayland-9"; do
    name=${case%%:*}
    setting=${case#*:}
    output=$(make_run ${setting:+"$setting"})
    status=$?
    echo "== $name: $output"
    [ "$status" != 0 ] || fault "$name: make run ended with status 0"
    [ "$(grep -c . <<<"$output")" = 1 ] || fault "$name: make run said more than one line"
    grep -q 'needs a graphical display.*run it in a terminal of your desktop session' <<<"$output" ||
        fault "$name: the line does not say what to do"
    [ ! -e "$work/called" ] || fault "$name: make run ran $(tr '\n' ' ' <"$work/called")before it stopped"
done
# The display of the X server this check runs on answers: make run goes on
# (to the stand-ins, which fail).
if [ -n "${DISPLAY:-}" ]; then
    output=$(make_run DISPLAY="$DISPLAY")
    grep -q 'needs a graphical display' <<<"$output" && fault "with DISPLAY=$DISPLAY answering, make run said: $output"
    [ -e "$work/called" ] || fault "with a display, make run did not go on to install or build: $output"
else
    fault "no DISPLAY: run this check under xvfb-run"
fi
[ "$faults" = 0 ] || { echo "$faults faults"; exit 1; }
echo "make run stops at once without a display, and goes on with one"
