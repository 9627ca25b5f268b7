#!/usr/bin/env bash
# The program on a Wayland desktop, maximised as a person maximises it with the
# compositor's own shortcut: weston runs as a window on the X server this
# script is started on (xvfb-run), with XWayland, and takes the keys sent to
# that server while the pointer is over its output.
#
# 1. Started as a Wayland session starts it, with no platform chosen, the
#    program opens through XWayland; weston's own Super+Shift+M maximises it
#    twice. It must survive both, and end with status 0 when its Close button
#    is pressed (Alt+C).
# 2. Started on a Wayland desktop without an X display, the program talks
#    Wayland itself; weston's own Super+Shift+M maximises it twice. It must
#    survive both; a launch through XWayland beside it must end with status
#    0; and it must end with status 0 when its Close button is pressed
#    (Alt+C).
#
#   xvfb-run -a wayland_titlebar.sh PATH/TO/smptest
#
# SHOT=FILE.png also saves weston's desktop with the window maximised.
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston_pid=
program_pid=
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the program's output:"
    cat "$work/program.log" 2>/dev/null
    echo "--- weston's log (last lines):"
    tail -n 20 "$work/weston.log" 2>/dev/null
    exit 1
}

host_display=$DISPLAY
# No panel: nothing for a stray press to start.
printf '[shell]\npanel-position=none\n' >"$work/weston.ini"
weston --config="$work/weston.ini" --backend=x11-backend.so --xwayland --socket=smptest-wayland \
    --width=800 --height=600 --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
xwayland=
for _ in $(seq 100); do
    xwayland=$(grep -o 'xserver listening on display :[0-9]*' "$work/weston.log" | grep -o ':[0-9]*$')
    [ -n "$xwayland" ] && [ -S "$XDG_RUNTIME_DIR/smptest-wayland" ] && break
    kill -0 "$weston_pid" 2>/dev/null || fail "weston did not start"
    sleep 0.1
done
[ -n "$xwayland" ] || fail "weston's XWayland did not start"
echo "weston on $host_display, Wayland socket smptest-wayland, XWayland $xwayland"

# A Wayland session: both displays are there and the user chose no platform.
env -u QT_QPA_PLATFORM DISPLAY="$xwayland" WAYLAND_DISPLAY=smptest-wayland \
    XDG_SESSION_TYPE=wayland "$program" >"$work/program.log" 2>&1 &
program_pid=$!

# The program's window on XWayland, once it is mapped (after its calibration).
window=
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(DISPLAY=$xwayland xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window of the program on XWayland: it did not choose XWayland"
sleep 1 # weston frames and places the window
geometry() {
    DISPLAY=$xwayland xwininfo -id "$window" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
read -r x y w h < <(geometry)
echo "window $window at $x,$y size ${w}x$h"
[ "$w" = 370 ] && [ "$h" = 353 ] || fail "window is ${w}x$h, not 370x353"

# The keys reach weston while the pointer is over its output.
DISPLAY=$host_display xdotool mousemove 401 300 sleep 0.3 mousemove 400 300 sleep 0.3
# The window's size once it is no longer the given one, or after SECONDS;
# looks at least once.
size_when_not() { # WIDTHxHEIGHT SECONDS
    local size looks=$(($2 * 10))
    while :; do
        read -r _ _ sw sh < <(geometry)
        size=${sw}x$sh
        [ "$size" != "$1" ] && break
        looks=$((looks - 1))
        [ "$looks" -gt 0 ] || break
        sleep 0.1
    done
    echo "$size"
}
# weston's own shortcut maximises the focused window: its window manager
# enlarges even a fixed-size X window, which shows that the compositor itself
# configured the window maximised. A second press is the user trying again.
DISPLAY=$host_display xdotool key super+shift+m
size=$(size_when_not 370x353 10)
[ "$size" != 370x353 ] || fail "Super+Shift+M did not maximise the window on XWayland"
echo "on XWayland: maximised by weston to $size"
[ -n "${SHOT:-}" ] && DISPLAY=$host_display import -window root "$SHOT"
sleep 1.5 # six display ticks, each painting the window at its new size
kill -0 "$program_pid" 2>/dev/null || fail "the program ended in the maximised state"
DISPLAY=$host_display xdotool key super+shift+m
sleep 1.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after a second Super+Shift+M"
echo "alive after two Super+Shift+M on XWayland"

# Waits up to 30 s for the program to end; fails unless it ends with status 0.
ends_well() { # what-ended-it
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && fail "$1 did not end the program"
    wait "$program_pid"
    local status=$?
    program_pid=
    [ "$status" = 0 ] || fail "$1 ended the program with status $status"
    echo "$1 ended the program with status 0"
}
DISPLAY=$host_display xdotool key alt+c
ends_well "Alt+C on XWayland"

# 2. No X display: Wayland itself. WAYLAND_DEBUG logs the protocol, which
# shows when the window is mapped and what the program answers. It writes an
# object as interface@id up to libwayland 1.22 and as interface#id from 1.23.
object='[@#][0-9]*'
env -u QT_QPA_PLATFORM -u DISPLAY WAYLAND_DISPLAY=smptest-wayland XDG_SESSION_TYPE=wayland \
    WAYLAND_DEBUG=client "$program" >"$work/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program on Wayland ended before showing its window"
    grep -q "xdg_surface$object\.ack_configure" "$work/program.log" && break
    sleep 0.1
done
grep -q "xdg_surface$object\.ack_configure" "$work/program.log" ||
    fail "the program on Wayland mapped no window"
sleep 1 # weston activates the new window: the keys go to it
# The keys reach weston while the pointer is over its output.
DISPLAY=$host_display xdotool mousemove 401 300 sleep 0.3 mousemove 400 300 sleep 0.3
for round in 1 2; do
    DISPLAY=$host_display xdotool key super+shift+m
    # The program asks to leave the maximised state weston put it in.
    for _ in $(seq 100); do
        [ "$(grep -c "xdg_toplevel$object\.unset_maximized" "$work/program.log")" -ge "$round" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 1.5 # six display ticks
    kill -0 "$program_pid" 2>/dev/null || fail "the program on Wayland ended after Super+Shift+M"
    [ "$(grep -c "xdg_toplevel$object\.unset_maximized" "$work/program.log")" -ge "$round" ] ||
        fail "Super+Shift+M did not reach the program, or it stayed maximised"
    echo "on Wayland: maximised by weston ($round) and back to its own size"
done
# A launch through XWayland on the same desktop finds the native copy: it
# ends with 0, and the native copy runs on.
env -u QT_QPA_PLATFORM DISPLAY="$xwayland" WAYLAND_DISPLAY=smptest-wayland XDG_SESSION_TYPE=wayland \
    "$program" >"$work/second.log" 2>&1 &
second_pid=$!
for _ in $(seq 100); do
    kill -0 "$second_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$second_pid" 2>/dev/null && { kill "$second_pid"; fail "a launch through XWayland beside the native copy did not end"; }
wait "$second_pid" || fail "a launch through XWayland beside the native copy ended with status $?"
kill -0 "$program_pid" 2>/dev/null || fail "the native copy ended"
echo "a launch through XWayland beside the native copy ended with status 0"
DISPLAY=$host_display xdotool key alt+c
ends_well "Alt+C on Wayland"
echo "PASS"
