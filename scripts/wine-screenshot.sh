#!/usr/bin/env bash
# A picture of a Windows program's window under Wine, as the private X server
# of a Wine session shows it (the whole virtual desktop):
#
#   scripts/wine-screenshot.sh [--dpi 96|120|144] [--screen WxH] OUT.png program.exe [arguments]
#
# The window probe (build/windows/tests/win32/win_window_probe.exe) starts the
# program and waits until its window is up with its controls; the picture is
# taken then with ImageMagick's `import -window root`, cut to the window and
# its frame where the probe found it, and the probe closes the window. Needs a built Windows tree (make windows) and ImageMagick
# (make screenshot-windows installs both).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
session=()
while [ $# -gt 0 ]; do
    case "$1" in
    --dpi | --screen) session+=("$1" "$2"); shift 2 ;;
    *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "usage: $0 [--dpi N] [--screen WxH] OUT.png program.exe [arguments]" >&2
    exit 2
fi
out=$(realpath -m "$1")
program=$(realpath "$2")
shift 2
probe=${SMP_WINDOW_PROBE:-$here/../build/windows/tests/win32/win_window_probe.exe}
[ -f "$probe" ] || { echo "no $probe: run make windows first" >&2; exit 1; }
command -v import >/dev/null || { echo "import not found: make screenshot-windows installs it (Debian package imagemagick)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SMP_SHOT_OUT=$out SMP_SHOT_WORK=$work SMP_SHOT_PROBE=$probe SMP_SHOT_RUN=$here/wine-run.sh
bash "$here/wine-session.sh" --dir "$work/session" "${session[@]}" -- bash -c '
    "$SMP_SHOT_RUN" "$SMP_SHOT_PROBE" --ready-file "$SMP_SHOT_WORK/ready" \
        --wait-file "$SMP_SHOT_WORK/taken" "$@" >"$SMP_SHOT_WORK/probe.log" &
    probe=$!
    # Bounded: the probe gives up by itself after its own time limit.
    while [ ! -e "$SMP_SHOT_WORK/ready" ] && kill -0 "$probe" 2>/dev/null; do sleep 0.1; done
    if [ -e "$SMP_SHOT_WORK/ready" ]; then
        # The window with its frame, where the probe found it (its line
        # "window: ... WxH at X,Y"); the whole desktop if it named none.
        crop=$(sed -n "s/^window: .* \([0-9]*x[0-9]*\) at \([0-9]*\),\([0-9]*\),.*/\1+\2+\3/p" \
            "$SMP_SHOT_WORK/probe.log" | head -n 1)
        import -window root ${crop:+-crop "$crop" +repage} "$SMP_SHOT_OUT"
    fi
    touch "$SMP_SHOT_WORK/taken"
    wait "$probe"
    status=$?
    cat "$SMP_SHOT_WORK/probe.log"
    exit "$status"
' screenshot "$program" "$@"
echo "$out"
