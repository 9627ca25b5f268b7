#!/usr/bin/env bash
# The installer's round trip under Wine, as a user or an administrator's
# script makes it: silent install, what it put where, the installed program
# started and its window closed, silent uninstall, and nothing left behind.
# Runs inside scripts/wine-session.sh (ctest does, under make test-windows),
# or makes a session of its own.
#
#   installer_test.sh SETUP.exe VERSION WIN_WINDOW_PROBE.exe
#
# Every fault is printed; the exit status is 1 if there was any.
set -uo pipefail
setup=$1
version=$2
probe=$3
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
value() { entry | awk -F '\t' -v name="$1" '$1 == name { print $3 }'; }

# Nothing of it before it is installed (a fresh prefix).
if [ -e "$folder" ] || [ -e "$shortcut" ] || [ -n "$(entry)" ]; then
    fault "smptest is already installed in the fresh prefix"
fi

echo "== silent install: $(basename "$setup") /S"
"$run" "$setup" /S </dev/null
status=$?
[ "$status" -eq 0 ] || fault "the installer ended with status $status"

for file in smptest.exe README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$folder/$file" ] || fault "no $file in Program Files\\smptest"
done
[ -f "$shortcut" ] || fault "no smptest.lnk in the all-users Start menu"

echo "== the uninstall entry"
entry | sed 's/^/   /'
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
if entry | awk -F '\t' '$1 ~ /URL|Link|Help/' | grep -q .; then
    fault "the uninstall entry has a URL value: $(entry | awk -F '\t' '$1 ~ /URL|Link|Help/ { print $1 }' | tr '\n' ' ')"
fi
if entry | grep -qiE 'https?:|www\.'; then
    fault "the uninstall entry holds a web address"
fi

# The part that needs a window: the installed program shows one with its
# controls and ends when it is closed. (Until the Windows window is built,
# the installer carries the harness's window, and this checks that one.)
echo "== the installed program, started and closed"
"$run" "$probe" --timeout-ms 60000 'C:\Program Files\smptest\smptest.exe' </dev/null ||
    fault "the installed program's window did not come up and close cleanly"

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
