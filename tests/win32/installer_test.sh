#!/usr/bin/env bash
# The installer's round trip under Wine, as a user or an administrator's
# script makes it: silent install, what it put where, the installed program
# started and its window closed; the installer and the uninstaller, silent and
# interactive, refusing to touch anything while smptest runs, also when its
# mark cannot be opened for want of access; installing over the installed
# copy; silent uninstall, and nothing left behind. First the license page:
# the license's paragraphs, each one line for the page's box to wrap.
# Runs inside scripts/wine-session.sh (ctest does, under make test-windows),
# or makes a session of its own.
#
#   installer_test.sh SETUP.exe VERSION WIN_WINDOW_PROBE.exe WIN_BOX_ANSWER.exe
#                     WIN_INSTALLER_AID.exe LICENSE APPLICATION_ID
#
# Every fault is printed; the exit status is 1 if there was any.
set -uo pipefail
setup=$1
version=$2
probe=$3
answer=$4
aid=$5
license=$6
id=$7
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
# Run on its own (ctest --preset windows outside make test-windows), in a
# session of its own.
[ -n "${WINEPREFIX:-}" ] || exec bash "$here/../../scripts/wine-session.sh" --temporary -- bash "$0" "$@"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\smptest'
c="$WINEPREFIX/drive_c"
folder="$c/Program Files/smptest"
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/smptest.lnk"
faults=0
fault() {
    echo "FAULT: $*"
    faults=$((faults + 1))
}
# The uninstall entry's values as "name<TAB>type<TAB>data" lines, from the
# 64-bit view; nothing when there is no such key.
entry() {
    "$run" reg query "$key" /reg:64 2>/dev/null </dev/null | tr -d '\r' |
        sed -n 's/^    \([^ ]\+\)    \(REG_[A-Z_]\+\)    \(.*\)$/\1\t\2\t\3/p'
}
# A value of the entry as it was read last (read_entry), so that every check
# looks at the same reading.
read_entry() { entry_lines=$(entry); }
value() { awk -F '\t' -v name="$1" '$1 == name { print $3 }' <<<"$entry_lines"; }

# Nothing of it before it is installed (a fresh prefix).
if [ -e "$folder" ] || [ -e "$shortcut" ] || [ -n "$(entry)" ]; then
    fault "smptest is already installed in the fresh prefix"
fi

work=$(mktemp -d)

# The license page, before anything is installed: the text of its box, each
# paragraph of LICENSE on a line of its own (the box wraps it), and nothing
# else. Cancel on that page ends the installer.
echo "== the license page"
"$run" "$setup" </dev/null &
pid=$!
"$run" "$aid" license --timeout-ms 60000 --title "smptest $version Setup" </dev/null >"$work/page" ||
    { fault "the interactive installer showed no license page"; kill "$pid" 2>/dev/null; }
wait "$pid"
tr '\r' '\n' <"$work/page" | sed '/^$/d' >"$work/page-lines"
awk 'BEGIN { RS = "" } { gsub(/[ \t]*\n[ \t]*/, " "); print }' "$license" >"$work/paragraphs"
sed 's/^/   /' "$work/page-lines" | cut -c1-100
if ! cmp -s "$work/page-lines" "$work/paragraphs"; then
    fault "the license page is not LICENSE's $(grep -c . "$work/paragraphs") paragraphs, one line each: $(diff "$work/paragraphs" "$work/page-lines" | head -5)"
fi

echo "== silent install: $(basename "$setup") /S"
"$run" "$setup" /S </dev/null
status=$?
[ "$status" -eq 0 ] || fault "the installer ended with status $status"

for file in smptest.exe README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$folder/$file" ] || fault "no $file in Program Files\\smptest"
done
[ -f "$shortcut" ] || fault "no smptest.lnk in the all-users Start menu"
# The machine Wine shows is x86-64: the installed program is the x86-64 one
# (the PE header's machine 0x8664), also from an installer that carries the
# Windows on Arm program beside it (machine 0xaa64, installed on Arm64 only).
if [ -f "$folder/smptest.exe" ]; then
    pe=$(od -An -t u4 -j 60 -N 4 "$folder/smptest.exe" | tr -d ' ')
    machine=$(od -An -t x2 -j $((pe + 4)) -N 2 "$folder/smptest.exe" | tr -d ' ')
    [ "$machine" = 8664 ] || fault "the installed smptest.exe is for machine 0x$machine, not x86-64 (0x8664)"
fi

echo "== the uninstall entry"
read_entry
sed 's/^/   /' <<<"$entry_lines"
[ "$(value DisplayName)" = smptest ] || fault "DisplayName is '$(value DisplayName)'"
[ "$(value DisplayVersion)" = "$version" ] || fault "DisplayVersion is '$(value DisplayVersion)', not $version"
[ "$(value Publisher)" = "the smptest authors" ] || fault "Publisher is '$(value Publisher)'"
for name in DisplayIcon UninstallString QuietUninstallString InstallLocation EstimatedSize NoModify NoRepair; do
    [ -n "$(value "$name")" ] || fault "no $name in the uninstall entry"
done
[ "$(value QuietUninstallString)" = '"C:\Program Files\smptest\Uninstall.exe" /S' ] ||
    fault "QuietUninstallString is '$(value QuietUninstallString)'"
[ "$(value NoModify)" = 0x1 ] && [ "$(value NoRepair)" = 0x1 ] || fault "NoModify or NoRepair is not 1"
# The project has no web address: no URL value (URLInfoAbout, URLUpdateInfo,
# HelpLink ...) and no address in any value.
if awk -F '\t' '$1 ~ /URL|Link|Help/' <<<"$entry_lines" | grep -q .; then
    fault "the uninstall entry has a URL value: $(awk -F '\t' '$1 ~ /URL|Link|Help/ { print $1 }' <<<"$entry_lines" | tr '\n' ' ')"
fi
if grep -qiE 'https?:|www\.' <<<"$entry_lines"; then
    fault "the uninstall entry holds a web address"
fi

# The part that needs a window: the installed program shows one with its
# controls and ends when it is closed. (Until the Windows window is built,
# the installer carries the harness's window, and this checks that one.)
echo "== the installed program, started and closed"
"$run" "$probe" --timeout-ms 60000 'C:\Program Files\smptest\smptest.exe' </dev/null ||
    fault "the installed program's window did not come up and close cleanly"

# What is installed: each file's size, time and checksum, the shortcut and the
# uninstall entry. Equal before and after means nothing was touched.
installed_state() {
    (cd "$folder" 2>/dev/null && find . -type f -printf '%p %s %T@\n' | sort && sha256sum -- *)
    [ -f "$shortcut" ] && stat -c 'shortcut %s %Y' "$shortcut"
    entry
}
# NSIS's uninstaller runs as a copy named Un_A.exe (NSIS 2: Au_.exe) in the
# temporary folder: true once no such copy runs, within a minute.
uninstaller_copy_ended() {
    for _ in $(seq 600); do
        pgrep -f 'Un_[A-Z]\.exe|[A-Z]u_\.exe' >/dev/null || return 0
        sleep 0.1
    done
    return 1
}
probe_pid=""
close_program() {
    [ -n "$probe_pid" ] || return 0
    touch "$work/close"
    wait "$probe_pid"
    local status=$?
    probe_pid=""
    return "$status"
}
trap 'close_program; rm -rf "$work"' EXIT

# The installer and the uninstaller with the installed smptest running: the
# probe starts it, says when its window is up, and closes it when told.
echo "== silent install and uninstall while smptest runs"
"$run" "$probe" --timeout-ms 120000 --ready-file "$work/ready" --wait-file "$work/close" \
    'C:\Program Files\smptest\smptest.exe' </dev/null &
probe_pid=$!
for _ in $(seq 1200); do
    [ -e "$work/ready" ] || ! kill -0 "$probe_pid" 2>/dev/null && break
    sleep 0.1
done
if [ ! -e "$work/ready" ]; then
    fault "the installed smptest did not come up to be run under"
else
    before=$(installed_state)
    "$run" "$setup" /S </dev/null
    status=$?
    [ "$status" -eq 32 ] || fault "the installer under a running smptest ended with status $status, not 32"
    [ "$(installed_state)" = "$before" ] || fault "the installer under a running smptest changed the installation"
    # The entry's QuietUninstallString: NSIS's uninstaller starts a copy of
    # itself from the temporary folder and returns at once; the copy looks.
    "$run" 'C:\Program Files\smptest\Uninstall.exe' /S </dev/null
    uninstaller_copy_ended ||
        fault "the uninstaller's copy still runs a minute after it was started under a running smptest"
    [ "$(installed_state)" = "$before" ] || fault "the silent uninstaller under a running smptest changed the installation"
    # In place (_?=, unquoted, so the folder's short name), the exit status
    # is the uninstaller's own.
    "$run" 'C:\Program Files\smptest\Uninstall.exe' /S '_?=C:\PROGRA~1\smptest' </dev/null
    status=$?
    [ "$status" -eq 32 ] || fault "the uninstaller under a running smptest ended with status $status, not 32"
    [ "$(installed_state)" = "$before" ] || fault "the uninstaller under a running smptest changed the installation"

    # Interactive: a box says that smptest is running, with Retry and Cancel;
    # Retry while it still runs brings the box back, Cancel ends with 32.
    for who in installer uninstaller; do
        if [ "$who" = installer ]; then
            command=("$setup") title="smptest $version Setup"
        else
            command=('C:\Program Files\smptest\Uninstall.exe' '_?=C:\PROGRA~1\smptest')
            title="smptest $version Uninstall"
        fi
        echo "== the $who, interactive, while smptest runs: Retry, then Cancel"
        "$run" "${command[@]}" </dev/null &
        pid=$!
        if ! "$run" "$answer" --timeout-ms 60000 --title "$title" --text "smptest is running" \
            retry cancel </dev/null; then
            fault "the interactive $who did not ask to close smptest with Retry and Cancel"
            kill "$pid" 2>/dev/null
        fi
        wait "$pid"
        status=$?
        [ "$status" -eq 32 ] || fault "the interactive $who, cancelled, ended with status $status, not 32"
        [ "$(installed_state)" = "$before" ] || fault "the interactive $who, cancelled, changed the installation"
    done
fi
close_program || fault "smptest did not close cleanly after the installer's tries"

# A mark that exists but cannot be opened means smptest runs: the silent
# installer changes nothing and ends with 32. Under each of the two names, a
# mutex nobody may open (ERROR_ACCESS_DENIED: a copy that another account
# started; Wine grants such access, so there it is not shown), and an event of
# that name (ERROR_INVALID_HANDLE): only ERROR_FILE_NOT_FOUND is "not running".
for name in "Global\\$id" "$id"; do
    for kind in mutex event; do
        echo "== silent install while $name cannot be opened (a $kind of that name)"
        rm -f "$work/denied" "$work/let-go"
        flags=()
        [ "$kind" = mutex ] || flags=(--event)
        "$run" "$aid" deny --timeout-ms 120000 --name "$name" "${flags[@]}" \
            "$work/denied" "$work/let-go" </dev/null >"$work/deny.log" 2>&1 &
        aid_pid=$!
        for _ in $(seq 600); do
            [ -e "$work/denied" ] || ! kill -0 "$aid_pid" 2>/dev/null && break
            sleep 0.1
        done
        if [ ! -e "$work/denied" ]; then
            wait "$aid_pid"
            status=$?
            if [ "$status" = 3 ] && [ "$kind" = mutex ]; then
                echo "   not shown here: this system lets a mutex nobody may open be opened ($(cat "$work/deny.log"))"
            else
                fault "could not hold $name as a $kind that cannot be opened (status $status): $(cat "$work/deny.log")"
            fi
            continue
        fi
        before=$(installed_state)
        "$run" "$setup" /S </dev/null
        status=$?
        [ "$status" -eq 32 ] || fault "the installer with $name a $kind it cannot open ended with status $status, not 32"
        [ "$(installed_state)" = "$before" ] || fault "the installer with $name a $kind it cannot open changed the installation"
        touch "$work/let-go"
        wait "$aid_pid" || fault "the holder of $name ended badly: $(cat "$work/deny.log")"
    done
done

# Once it is closed: installing over the installed copy, made to look like an
# older version (its entry's version and its program's time), replaces its
# files and leaves one entry, of this version.
echo "== silent install over the installed copy"
touch -d '2000-01-01' "$folder/smptest.exe"
"$run" reg add "$key" /v DisplayVersion /d 0.9.0 /f /reg:64 >/dev/null 2>&1 </dev/null
read_entry
[ "$(value DisplayVersion)" = 0.9.0 ] || fault "could not make the installed copy look older"
"$run" "$setup" /S </dev/null
status=$?
[ "$status" -eq 0 ] || fault "the installer over an installed copy ended with status $status"
[ "$(stat -c %Y "$folder/smptest.exe")" != "$(date -d 2000-01-01 +%s)" ] ||
    fault "installing over the installed copy left its smptest.exe in place"
entries=$("$run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /reg:64 2>/dev/null </dev/null |
    tr -d '\r' | grep -ci 'smptest')
[ "$entries" = 1 ] || fault "$entries uninstall entries name smptest after installing over it"
read_entry
[ "$(value DisplayVersion)" = "$version" ] || fault "DisplayVersion is '$(value DisplayVersion)' after installing over it"

echo "== silent uninstall: the entry's QuietUninstallString"
"$run" 'C:\Program Files\smptest\Uninstall.exe' /S </dev/null
status=$?
[ "$status" -eq 0 ] || fault "the uninstaller ended with status $status"
# NSIS's uninstaller copies itself to a temporary folder, starts that copy
# and returns at once; the copy does the work and deletes the folder last.
# Wait for that, up to a minute.
for _ in $(seq 600); do
    [ -e "$folder" ] || break
    sleep 0.1
done
if [ -e "$folder" ]; then
    fault "Program Files\\smptest is still there: $(cd "$folder" && ls -A | tr '\n' ' ')"
fi
[ -e "$shortcut" ] && fault "the Start-menu shortcut is still there"
[ -n "$(entry)" ] && fault "the uninstall entry is still there"
leftover=$(find "$c/ProgramData/Microsoft/Windows/Start Menu" "$c/Program Files" -iname '*smptest*' 2>/dev/null)
[ -z "$leftover" ] || fault "left behind: $leftover"

if [ "$faults" -gt 0 ]; then
    echo "$faults faults"
    exit 1
fi
echo "installed, started, closed and removed without a trace"
