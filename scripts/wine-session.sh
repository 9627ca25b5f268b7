#!/usr/bin/env bash
# Runs one command (ctest, a test program, a screenshot) inside a private Wine
# session, and tears the session down however the command ends:
#
#   scripts/wine-session.sh [--dir DIR | --temporary] [--dpi 96|120|144] [--screen WxH] -- command ...
#
# --temporary makes the session's folder under $TMPDIR and removes it at the
# end, and waits until no other temporary session runs: one Windows test run
# on its own (scripts/wine-run.sh, tests/win32/installer_test.sh) gets a
# session of its own this way, one at a time however many ctest starts.
#
# The session is
#   - a fresh Wine prefix, DIR/prefix (DIR defaults to ./wine-session), made
#     anew for every run so no test sees what an earlier one left behind;
#   - a private Xvfb on a free display number it picks itself (-displayfd),
#     exported as DISPLAY, so the host's desktop is never touched;
#   - a persistent wineserver, so the command's Wine processes share one
#     server instead of each starting and stopping its own;
#   - Wine's own fonts in the prefix's Fonts folder (Debian's wine has no
#     fonts of its own without them, and controls would draw empty text);
#   - a virtual desktop of the screen's size (default 1024x768), so top-level
#     windows get title bars and frames drawn by Wine itself;
#   - optionally a screen dpi (LogPixels) for pictures at 120 or 144 dpi.
#
# The command runs with WINEPREFIX, WINEDEBUG=-all, WINEDLLOVERRIDES and
# DISPLAY exported; scripts/wine-run.sh (the cross build's emulator) runs
# Windows programs in it. The exit status is the command's, or 1 when the
# session could not be set up, or when Wine wrote menu entries or icons into
# the host user's folders (winemenubuilder is switched off so that it does not).
#
# Every Wine helper is started with its standard output and error on
# /dev/null: wineserver, wineboot and the services they start outlive the
# command that started them, and a helper holding a pipe open would keep
# ctest, or a $(...) around this script, waiting for ever.
set -uo pipefail

dir="$PWD/wine-session"
dpi=""
screen="1024x768"
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --temporary) dir=""; shift ;;
    --dpi) dpi="$2"; shift 2 ;;
    --screen) screen="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--dir DIR] [--dpi N] [--screen WxH] -- command ..." >&2
    exit 2
fi
case "$screen" in
[0-9]*x[0-9]*) ;;
*) echo "wine-session: --screen takes WIDTHxHEIGHT, not $screen" >&2; exit 2 ;;
esac
case "$dpi" in
"" | [0-9]*) ;;
*) echo "wine-session: --dpi takes a number, not $dpi" >&2; exit 2 ;;
esac

# shellcheck source=scripts/wine-programs.sh
source "$(dirname "$0")/wine-programs.sh"
WINE=$(find_wine_program wine64 wine) ||
    { echo "wine-session: wine64 or wine not found (Debian package wine64)" >&2; exit 1; }
WINESERVER=$(find_wine_program wineserver64 wineserver) ||
    { echo "wine-session: wineserver not found (on the PATH or in ${wine_folders[*]})" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "wine-session: Xvfb not found (Debian package xvfb)" >&2; exit 1; }
command -v xwininfo >/dev/null || { echo "wine-session: xwininfo not found (Debian package x11-utils)" >&2; exit 1; }
export SMP_WINE="$WINE" SMP_WINESERVER="$WINESERVER"

temporary=""
if [ -z "$dir" ]; then
    command -v flock >/dev/null || { echo "wine-session: flock not found (Debian package util-linux)" >&2; exit 1; }
    exec {lock}>"${TMPDIR:-/tmp}/smptest-wine-session.$(id -u).lock"
    flock "$lock"
    dir=$(mktemp -d "${TMPDIR:-/tmp}/smptest-wine.XXXXXX")
    temporary=yes
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# winemenubuilder would write .desktop files, menus and icons into the host
# user's home; mscoree and mshtml would ask (in a dialog) to download Mono
# and Gecko, which nothing here needs.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset WAYLAND_DISPLAY

xvfb_pid=""
marker="$dir/started"
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ -d "$WINEPREFIX" ]; then
        "$WINESERVER" -k >/dev/null 2>&1 </dev/null
        # The server ends its clients and then itself; bounded, never a hang.
        timeout 20 "$WINESERVER" -w >/dev/null 2>&1 </dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    # Nothing of Wine's may appear among the host user's menus and icons.
    local leaked=""
    if [ -e "$marker" ]; then
        leaked=$(find "$HOME/.local/share/applications" "$HOME/.config/menus" \
                      "$HOME/.local/share/desktop-directories" "$HOME/.local/share/icons" \
                      -newer "$marker" -iname '*wine*' 2>/dev/null)
    fi
    if [ -n "$leaked" ]; then
        echo "wine-session: Wine wrote into the host user's menus or icons:" >&2
        echo "$leaked" >&2
        [ "$status" -eq 0 ] && status=1
    fi
    [ -z "$temporary" ] || rm -rf "$dir"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
touch "$marker"

# A display of the session's own: Xvfb takes the first free display number
# itself and writes it to the pipe it is given (-displayfd) once it accepts
# clients; an Xvfb that cannot start closes the pipe with nothing written.
fifo="$dir/displayfd"
rm -f "$fifo"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -dpi "${dpi:-96}" \
    3>"$fifo" >"$dir/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
number=""
read -r -t 60 number <"$fifo"
rm -f "$fifo"
if [ -z "$number" ]; then
    echo "wine-session: no X display could be started (see $dir/xvfb.log)" >&2
    exit 1
fi
display=":$number"
export DISPLAY="$display"

rm -rf "$WINEPREFIX"
"$WINESERVER" -p >/dev/null 2>&1 </dev/null
if ! timeout 300 "$WINE" wineboot -i >/dev/null 2>&1 </dev/null; then
    echo "wine-session: wineboot could not make the prefix $WINEPREFIX" >&2
    exit 1
fi
if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    echo "wine-session: the prefix $WINEPREFIX has no system32 folder after wineboot" >&2
    exit 1
fi

fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for source in /usr/share/wine/fonts "${wine_folders[@]/%//fonts}" /usr/share/fonts/truetype/wine; do
    if [ -d "$source" ]; then
        cp -n "$source"/* "$fonts"/ 2>/dev/null
    fi
done
if [ -z "$(ls -A "$fonts")" ]; then
    echo "wine-session: no Wine fonts found (Debian package fonts-wine)" >&2
    exit 1
fi

settings="$dir/session.reg"
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="%s"\r\n\r\n' "$screen"
    if [ -n "$dpi" ]; then
        printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n' "$dpi"
    fi
} >"$settings"
if ! (cd "$dir" && "$WINE" regedit /S session.reg >/dev/null 2>&1 </dev/null); then
    echo "wine-session: regedit could not apply $settings" >&2
    exit 1
fi
# The desktop and its explorer were made by wineboot before those settings:
# a new server makes them again, as a virtual desktop at that dpi.
"$WINESERVER" -k >/dev/null 2>&1 </dev/null
timeout 30 "$WINESERVER" -w >/dev/null 2>&1 </dev/null
"$WINESERVER" -p >/dev/null 2>&1 </dev/null
# The first program of a new server starts Wine's services and the desktop's
# explorer; a program of the session's own, so they hold none of the
# command's pipes.
if ! (cd "$dir" && timeout 120 "$WINE" regedit /S session.reg >/dev/null 2>&1 </dev/null); then
    echo "wine-session: Wine did not start again in $WINEPREFIX" >&2
    exit 1
fi
# The virtual desktop, made here for the whole session. Left to itself Wine
# starts the desktop's explorer from the first program that needs a desktop,
# with that program's standard output and error, and ends it when it has
# been idle for a while: a test that happened to be first then held ctest's
# pipe for as long as other tests' windows kept the desktop busy.
"$WINE" explorer.exe "/desktop=Default,$screen" >/dev/null 2>&1 </dev/null &
# The desktop is the explorer's window (its class is explorer.exe) that is a
# child of the X root and covers the whole screen. Its title is Wine's own
# and changes between releases ("Default - Wine desktop" in Wine 8, "Wine
# Desktop" in Wine 10), so it is not looked at.
desktop_shown() {
    local windows
    windows=$(xwininfo -root -children 2>/dev/null) &&
        grep -qE "\(\"explorer\.exe\" \"explorer\.exe\"\) +${screen}\+0\+0( |\$)" <<<"$windows"
}
for _ in $(seq 600); do
    desktop_shown && break
    sleep 0.1
done
if ! desktop_shown; then
    echo "wine-session: the virtual desktop did not appear (no ${screen} window of explorer.exe on the X root)" >&2
    exit 1
fi

"$@"
