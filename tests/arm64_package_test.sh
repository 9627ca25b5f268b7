#!/usr/bin/env bash
# The arm64 Debian package, cross-built on an x86-64 machine, as far as this
# machine can check it without an arm64 system: packed by CPack from the
# arm64 build folder, its control fields (architecture, dependencies found by
# dpkg-shlibdeps among the arm64 libraries), lintian, the program's hardening,
# its files unpacked where a user's system puts them, and the unpacked program
# started under qemu-aarch64 against Debian's arm64 Qt on a private X server:
# tst_realwindow (the arm64 build's) sees its window come up after the first
# run's calibration, with its title, size, picture and icon, and close.
#
#   arm64_package_test.sh SOURCE_DIR ARM64_BUILD_DIR
#
# make test-arm64-package runs it. Every fault stops it with status 1.
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb lintian hardening-check aarch64-linux-gnu-objdump qemu-aarch64 xvfb-run file; do
    command -v "$tool" >/dev/null || fail "$tool is missing: 'make test-arm64-package' installs what this test needs"
done
realwindow=$build_dir/tests/tst_realwindow
[ -x "$realwindow" ] || fail "no $realwindow: build the arm64 folder's tst_realwindow first"
# The application's id: the name of its desktop entry, made at configure
# time from data/<id>.desktop.in.
entries=("$source_dir"/data/*.desktop.in)
id=$(basename "${entries[0]}" .desktop.in)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== build the package"
(cd "$build_dir" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/smptest_*_arm64.deb)
[ -f "${debs[0]}" ] || fail "no smptest_*_arm64.deb; cpack made: $(ls "$work/package")"
deb=${debs[0]}
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/   /'

[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends names no $library: $depends"
done
# Plain package names, as an arm64 system's apt resolves them: no
# architecture qualifier, and nothing that only the build machine has.
[[ "$depends" != *:* ]] || fail "Depends carries an architecture qualifier: $depends"
# What the package says of itself: its hand-written loops are AArch64's, and
# no text it ships names x86-64 as the only processor.
description=$(dpkg-deb -f "$deb" Description)
echo "$description" | sed 's/^/   /'
[[ "$description" == *"hand-written AArch64"* ]] || fail "the Description does not name AArch64's loops"
[[ "$description" != *x86-64* ]] || fail "the arm64 package's Description names x86-64"

echo "== lintian"
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian" 2>&1 ||
    fail "lintian: $(cat "$work/lintian")"
grep -v '^running with root privileges' "$work/lintian" || true
if grep -q 'hardening-\|binary-from-other-architecture\|arch-dependent-file' "$work/lintian"; then
    fail "lintian: $(grep 'hardening-\|binary-from-other-architecture\|arch-dependent-file' "$work/lintian")"
fi

echo "== the files, unpacked"
root=$work/root
dpkg-deb -x "$deb" "$root"
for path in usr/bin/smptest "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png" \
    usr/share/man/man1/smptest.1.gz usr/share/doc/smptest/copyright usr/share/doc/smptest/changelog.gz; do
    [ -s "$root/$path" ] || fail "the package has no /$path"
done
for text in "usr/share/metainfo/$id.metainfo.xml" usr/share/man/man1/smptest.1.gz \
    usr/share/doc/smptest/changelog.gz; do
    words=$(zcat -f "$root/$text" | tr -s ' \n' '  ' | sed 's/\\-/-/g')
    [[ "$words" == *"AArch64"* ]] || fail "/$text does not name AArch64's loops"
done
program=$root/usr/bin/smptest
kind=$(file -b "$program")
echo "   /usr/bin/smptest: $kind"
[[ "$kind" == *"ELF 64-bit LSB pie executable, ARM aarch64"* ]] || fail "the program is not an AArch64 PIE: $kind"
[[ "$kind" == *"stripped"* && "$kind" != *"not stripped"* ]] || fail "the program is not stripped"

echo "== hardening-check"
hardening-check "$program" >"$work/hardening" || true
sed 's/^/   /' "$work/hardening"
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" "$work/hardening" || fail "hardening-check: $feature is not yes"
done

# hardening-check reads control-flow protection from x86-64 code only; on
# AArch64 it is -mbranch-protection=standard: return addresses signed
# (paciasp) and branch targets marked (bti), in the program's own functions.
for instruction in paciasp bti; do
    count=$(aarch64-linux-gnu-objdump -d "$program" | grep -cE "\s$instruction(\s|$)" || true)
    echo "   $instruction: $count"
    [ "$count" -gt 0 ] || fail "no $instruction in the program: built without branch protection"
done

echo "== the unpacked program under qemu-aarch64, with Debian's arm64 Qt"
SMPTEST_PROGRAM=$program SMPTEST_DESKTOP_ENTRY=$root/usr/share/applications/$id.desktop \
    xvfb-run -a -s "-screen 0 1280x1024x24" qemu-aarch64 "$realwindow" >"$work/window.log" 2>&1 ||
    fail "the packaged program's window under qemu-aarch64: $(cat "$work/window.log")"
grep -E '^(PASS|FAIL|SKIP|Totals)|program ' "$work/window.log" | sed 's/^/   /'
grep -q "^Totals: .* 0 failed" "$work/window.log" || fail "tst_realwindow: $(cat "$work/window.log")"
echo "arm64 package test passed"
