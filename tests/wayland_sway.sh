#!/usr/bin/env bash
# The program on a second Wayland compositor, sway (headless, with XWayland),
# as a later launch from a launcher meets it:
#
# 1. A native copy shows its window.
# 2. A native second launch with an activation token (XDG_ACTIVATION_TOKEN)
#    ends with status 0, and the first copy hands that token to the
#    compositor (xdg_activation_v1.activate), as sway's own log shows it
#    received. The token is not one sway gave out, so sway refuses it, and
#    says so: its log is the record that the request came.
# 3. A second launch through XWayland, beside the native copy of the same
#    desktop, ends with status 0 and shows no window.
#
#   wayland_sway.sh PATH/TO/smptest
#
# sway refuses to run as root: as root, the script runs sway and the
# program as the user nobody (setpriv, which becomes the program itself, so
# that the script ends what it started), and skips (status 77) when nobody
# cannot run the program from where it is.
set -uo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
as_user=()
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env --)
    chown nobody "$work"
    if ! "${as_user[@]}" test -x "$program"; then
        echo "SKIP: the user nobody cannot run $program"
        rm -rf "$work"
        exit 77
    fi
fi
chmod 700 "$work"
sway_pid=
program_pid=
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    # sway ends its XWayland with it.
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the first copy's output (last lines):"
    tail -n 20 "$work/first.log" 2>/dev/null
    echo "--- sway's log (last lines):"
    tail -n 20 "$work/sway.log" 2>/dev/null
    exit 1
}
# The user's own session: its runtime folder, no X display of the host's.
# Started in the background, it becomes the command itself: $! is its id.
run() {
    exec "${as_user[@]}" env -u DISPLAY -u QT_QPA_PLATFORM PATH="$PATH" XDG_RUNTIME_DIR="$work" "$@"
}

# XWayland at once; the X display sway gives its programs written out.
cat >"$work/config" <<EOF
xwayland force
exec sh -c 'echo "\$DISPLAY" >$work/display.new && mv $work/display.new $work/display'
EOF
[ "$(id -u)" = 0 ] && chown nobody "$work/config"
run WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -d -c "$work/config" >"$work/sway.log" 2>&1 &
sway_pid=$!
socket=
for _ in $(seq 100); do
    socket=$(cd "$work" && ls | grep -m 1 '^wayland-[0-9]*$')
    [ -n "$socket" ] && [ -s "$work/display" ] && break
    kill -0 "$sway_pid" 2>/dev/null || fail "sway did not start"
    sleep 0.1
done
[ -n "$socket" ] && [ -s "$work/display" ] || fail "sway or its XWayland did not start"
xwayland=$(cat "$work/display")
echo "sway: Wayland socket $socket, XWayland $xwayland"

# 1. WAYLAND_DEBUG logs the protocol: an object is interface@id up to
# libwayland 1.22 and interface#id from 1.23.
object='[@#][0-9]*'
run WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client \
    "$program" >"$work/first.log" 2>&1 &
program_pid=$!
for _ in $(seq 600); do
    kill -0 "$program_pid" 2>/dev/null || fail "the first copy ended before showing its window"
    grep -q "xdg_surface$object\.ack_configure" "$work/first.log" && break
    sleep 0.1
done
grep -q "xdg_surface$object\.ack_configure" "$work/first.log" || fail "the first copy mapped no window"
# Its socket is served once the window is shown.
for _ in $(seq 100); do
    ls "$work"/*.socket >/dev/null 2>&1 && break
    sleep 0.1
done
ls "$work"/*.socket >/dev/null 2>&1 || fail "the first copy does not listen for later launches"
echo "the first copy's window is shown"

# Waits up to 10 s for a later launch to end; fails unless it ends with 0.
ends_well() { # what
    local pid=$! status
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1 did not end"
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || fail "$1 ended with status $status"
    echo "$1 ended with status 0"
}

# 2.
token=smptest-token-$$
run WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland XDG_ACTIVATION_TOKEN="$token" \
    "$program" >"$work/second.log" 2>&1 &
ends_well "a native second launch with a token"
grep -q "xdg_activation_v1$object\.activate(\"$token\"" "$work/first.log" ||
    fail "the first copy did not hand the token to the compositor"
for _ in $(seq 50); do
    grep -q "xdg_activation_v1.*activate" "$work/sway.log" && break
    sleep 0.1
done
grep -q "xdg_activation_v1.*activate" "$work/sway.log" ||
    fail "sway's log shows no activation request"
echo "the first copy asked sway to activate it with the token; sway: $(
    grep -m 1 -o 'Rejecting activate request.*\|activate.*' "$work/sway.log" | head -n 1)"

# 3.
run DISPLAY="$xwayland" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland "$program" \
    >"$work/xwayland.log" 2>&1 &
ends_well "a second launch through XWayland beside the native copy"
kill -0 "$program_pid" 2>/dev/null || fail "the first copy ended"
echo "PASS"
