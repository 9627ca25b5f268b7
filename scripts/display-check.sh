#!/usr/bin/env bash
# Whether this session has a display the window can open on, asked before
# anything is built: nothing when it has one, otherwise one line saying what
# to do (on standard output, for the Makefile to stop with).
#
#   scripts/display-check.sh 'make run'
#
# A Wayland display is its socket in XDG_RUNTIME_DIR; an X display is asked
# with xdpyinfo when x11-utils is installed (it also needs the display's
# authorisation, as the window does), else looked for as its socket in
# /tmp/.X11-unix. A display on another host is left to the program to reach.
what=${1:-make run}
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket
    [ -S "$socket" ] && exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
    if command -v xdpyinfo >/dev/null 2>&1; then
        timeout 10 xdpyinfo >/dev/null 2>&1 && exit 0
    else
        case $DISPLAY in
        :* | unix:*)
            number=${DISPLAY#*:}
            [ -S "/tmp/.X11-unix/X${number%%.*}" ] && exit 0
            ;;
        *) exit 0 ;;
        esac
    fi
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "$what needs a graphical display and neither DISPLAY nor WAYLAND_DISPLAY is set: run it in a terminal of your desktop session (or over ssh -X); make test needs no display"
else
    shown=""
    [ -z "${WAYLAND_DISPLAY:-}" ] || shown="WAYLAND_DISPLAY=\"$WAYLAND_DISPLAY\""
    [ -z "${DISPLAY:-}" ] || shown="${shown:+$shown and }DISPLAY=\"$DISPLAY\""
    answer="does not answer"
    [ -z "${WAYLAND_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ] || answer="do not answer"
    echo "$what needs a graphical display and $shown $answer: run it in a terminal of your desktop session, or set DISPLAY to a running X server; make test needs no display"
fi
