#!/usr/bin/env bash
# Takes smptest-desktop.png: the installed program (make deb, then
# apt install ./build/smptest_*.deb) in its frame under the openbox window
# manager on a private X server, its icon in the title bar. Needs openbox,
# xvfb, x11-utils and imagemagick (make screenshot-desktop installs them).
# It writes build/pictures/smptest-desktop.png, outside the tracked tree;
# UPDATE_PICTURES=1 writes docs/smptest-desktop.png, and OUTPUT names another
# file.
#
#   scripts/desktop-screenshot.sh [PROGRAM]     (default: smptest on PATH)
set -euo pipefail
program=${1:-smptest}
cd "$(dirname "$0")/.."
pictures=build/pictures
[ "${UPDATE_PICTURES:-}" != 1 ] || pictures=docs
output=$(realpath -m "${OUTPUT:-$pictures/smptest-desktop.png}")
mkdir -p "$(dirname "$output")"
for tool in "$program" openbox xvfb-run xwininfo import; do
    command -v "$tool" >/dev/null || { echo "desktop-screenshot: $tool is missing" >&2; exit 1; }
done

if [ -z "${SMPTEST_ON_XVFB:-}" ]; then
    SMPTEST_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$program"
fi

openbox &
wm=$!
"$program" &
app=$!
trap 'kill $app $wm 2>/dev/null || true' EXIT
window=
for _ in $(seq 120); do
    window=$(xwininfo -root -tree | awk '/"Symmetrical Multi-Processing Test"/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || { echo "desktop-screenshot: no window of $program" >&2; exit 1; }
# The rates are shown after a few seconds; by then openbox has put the window
# in its frame, which is the window's parent.
sleep 4
frame=$(xwininfo -id "$window" -children | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
[ "$frame" != "$root" ] || { echo "desktop-screenshot: openbox did not frame the window" >&2; exit 1; }
import -window "$frame" "$output"
echo "desktop-screenshot: $output"
