#!/usr/bin/env bash
# The program on a Wayland desktop, maximised as a person maximises it: weston
# runs as a window on the X server this script is started on (xvfb-run), with
# XWayland, and takes the pointer and keys sent to that server.
#
# 1. Started as a Wayland session starts it, with no platform chosen, the
#    program opens through XWayland; the pointer double-clicks its title bar
#    (maximise, then restore), presses the window menu button and the close
#    box. It must survive every press but the last, then end with status 0.
# 2. Started on a Wayland desktop without an X display, the program talks
#    Wayland itself; weston's own Super+Shift+M maximises it twice. It must
#    survive both, and end with status 0 when its Close button is pressed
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

# weston shows its only output at the top left corner of the X server it runs
# on, at scale 1, so a point of its desktop is the same point of that screen.
# Its frame's title bar is the 28 pixels above the client area.
press() { # x y clicks
    # weston takes the pointer's place from the motion events it sees: two
    # moves, so it has seen the pointer arrive, before the button goes down.
    DISPLAY=$host_display xdotool mousemove $(($1 + 1)) "$2" sleep 0.3 mousemove "$1" "$2" sleep 0.3 \
        click --repeat "$3" --delay 80 1
    sleep 1.5
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended after a press at $1,$2"
}
# The window's size once it is (or is no longer) the given one, or after
# SECONDS (10 when not given); looks at least once.
size_when() { # is|not WIDTHxHEIGHT [SECONDS]
    local size looks=$((${3:-10} * 10))
    while :; do
        read -r _ _ sw sh < <(geometry)
        size=${sw}x$sh
        if { [ "$1" = is ] && [ "$size" = "$2" ]; } || { [ "$1" = not ] && [ "$size" != "$2" ]; }; then
            break
        fi
        looks=$((looks - 1))
        [ "$looks" -gt 0 ] || break
        sleep 0.1
    done
    echo "$size"
}
title_y=$((y - 14))
# A double-click on the title maximises and a second one restores. weston's
# window manager enlarges even a fixed-size window: that it did shows that the
# press reached the title bar and the compositor configured the window.
# On a loaded machine the two clicks can come too far apart to be a double
# click: then they were two single clicks on the title, and the pair is sent again.
for attempt in 1 2 3; do
    press $((x + w / 2)) "$title_y" 2
    [ "$(size_when not 370x353 3)" != 370x353 ] && break
    echo "double-click $attempt on the title was not taken as one"
done
[ "$(size_when not 370x353 0)" != 370x353 ] || fail "the double-click on the title did not maximise"
read -r mx my mw mh < <(geometry)
echo "after a double-click on the title: ${mw}x$mh at $mx,$my"
[ -n "${SHOT:-}" ] && DISPLAY=$host_display import -window root "$SHOT"
sleep 1.5 # six display ticks, each painting the window at its new size
kill -0 "$program_pid" 2>/dev/null || fail "the program ended in the maximised state"
press $((mx + mw / 2)) $((my - 14)) 2
[ "$(size_when is 370x353)" = 370x353 ] || fail "the second double-click did not restore the size"
read -r x y w h < <(geometry)
echo "after a second double-click: ${w}x$h at $x,$y"
title_y=$((y - 14))
press $((x + 8)) "$title_y" 1 # the window menu button at the left
DISPLAY=$host_display xdotool key Escape
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after the window menu"
echo "alive after both double-clicks on the title and the window menu"

DISPLAY=$host_display xdotool mousemove $((x + w - 13)) "$title_y" sleep 0.3 \
    mousemove $((x + w - 14)) "$title_y" sleep 0.3 click 1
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
ends_well "the close box"

# 2. No X display: Wayland itself. WAYLAND_DEBUG logs the protocol, which
# shows when the window is mapped and what the program answers.
env -u QT_QPA_PLATFORM -u DISPLAY WAYLAND_DISPLAY=smptest-wayland XDG_SESSION_TYPE=wayland \
    WAYLAND_DEBUG=client "$program" >"$work/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program on Wayland ended before showing its window"
    grep -q 'xdg_surface@[0-9]*\.ack_configure' "$work/program.log" && break
    sleep 0.1
done
grep -q 'xdg_surface@[0-9]*\.ack_configure' "$work/program.log" ||
    fail "the program on Wayland mapped no window"
sleep 1 # weston activates the new window: the keys go to it
# The keys reach weston while the pointer is over its output.
DISPLAY=$host_display xdotool mousemove 401 300 sleep 0.3 mousemove 400 300 sleep 0.3
for round in 1 2; do
    DISPLAY=$host_display xdotool key super+shift+m
    # The program asks to leave the maximised state weston put it in.
    for _ in $(seq 100); do
        [ "$(grep -c 'xdg_toplevel@[0-9]*\.unset_maximized' "$work/program.log")" -ge "$round" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 1.5 # six display ticks
    kill -0 "$program_pid" 2>/dev/null || fail "the program on Wayland ended after Super+Shift+M"
    [ "$(grep -c 'xdg_toplevel@[0-9]*\.unset_maximized' "$work/program.log")" -ge "$round" ] ||
        fail "Super+Shift+M did not reach the program, or it stayed maximised"
    echo "on Wayland: maximised by weston ($round) and back to its own size"
done
DISPLAY=$host_display xdotool key alt+c
ends_well "Alt+C on Wayland"
echo "PASS"
