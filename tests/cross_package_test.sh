#!/usr/bin/env bash
# A Debian package cross-built on an x86-64 machine (arm64, armhf or
# riscv64), as far as this machine can check it without a system of that
# processor: packed by CPack from the cross build folder, its control fields
# (architecture, dependencies found by dpkg-shlibdeps among that
# architecture's libraries), lintian, the program's hardening, its files
# unpacked where a user's system puts them, and the unpacked program started
# under qemu-user against Debian's Qt of that architecture on a private X
# server: tst_realwindow (the cross build's) sees its window come up after the
# first run's calibration, with its title, size, picture and icon, and close.
#
#   cross_package_test.sh ARCH SOURCE_DIR BUILD_DIR
#
# make test-arm64-package, test-armhf-package and test-riscv64-package run it.
# Every fault stops it with status 1.
set -euo pipefail
arch=$1
source_dir=$2
build_dir=$(cd "$3" && pwd)

# Per architecture: the binutils' triplet, the emulator, the name the texts
# give the hand-written loops' processor, and what file(1) says of the program.
case $arch in
arm64)
    triplet=aarch64-linux-gnu qemu=qemu-aarch64 processor=AArch64
    kind_expected="ELF 64-bit LSB pie executable, ARM aarch64"
    ;;
armhf)
    triplet=arm-linux-gnueabihf qemu=qemu-arm processor=ARMv7-A
    kind_expected="ELF 32-bit LSB pie executable, ARM, EABI5"
    ;;
riscv64)
    triplet=riscv64-linux-gnu qemu=qemu-riscv64 processor=RV64GC
    kind_expected="ELF 64-bit LSB pie executable, UCB RISC-V"
    ;;
*)
    echo "cross_package_test.sh: no package test for $arch (arm64, armhf or riscv64)" >&2
    exit 2
    ;;
esac

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb lintian hardening-check "$triplet-objdump" "$qemu" xvfb-run file; do
    command -v "$tool" >/dev/null || fail "$tool is missing: 'make test-$arch-package' installs what this test needs"
done
realwindow=$build_dir/tests/tst_realwindow
[ -x "$realwindow" ] || fail "no $realwindow: build the $arch folder's tst_realwindow first"
# The application's id: the name of its desktop entry, made at configure
# time from data/<id>.desktop.in.
entries=("$source_dir"/data/*.desktop.in)
id=$(basename "${entries[0]}" .desktop.in)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== build the package"
(cd "$build_dir" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/smptest_*_"$arch".deb)
[ -f "${debs[0]}" ] || fail "no smptest_*_$arch.deb; cpack made: $(ls "$work/package")"
deb=${debs[0]}
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Package Version Architecture Depends | sed 's/^/   /'

[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
# Debian 13 names its 64-bit time libraries ...t64 (libqt6core6t64).
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", ${library}t64 "* ]] ||
        fail "Depends names no $library: $depends"
done
# Plain package names, as the architecture's apt resolves them: no
# architecture qualifier, and nothing that only the build machine has.
[[ "$depends" != *:* ]] || fail "Depends carries an architecture qualifier: $depends"
# What the package says of itself: its hand-written loops are its
# processor's, and no text it ships names x86-64 as the only processor.
description=$(dpkg-deb -f "$deb" Description)
echo "$description" | sed 's/^/   /'
[[ "$description" == *"hand-written $processor"* ]] || fail "the Description does not name $processor's loops"
[[ "$description" != *x86-64* ]] || fail "the $arch package's Description names x86-64"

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
    [[ "$words" == *"$processor"* ]] || fail "/$text does not name $processor's loops"
done
program=$root/usr/bin/smptest
kind=$(file -b "$program")
echo "   /usr/bin/smptest: $kind"
[[ "$kind" == *"$kind_expected"* ]] || fail "the program is not a $processor PIE: $kind"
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
# ARMv7-A and RV64GC have no such instructions (nor does Debian build for them).
if [ "$arch" = arm64 ]; then
    for instruction in paciasp bti; do
        count=$(aarch64-linux-gnu-objdump -d "$program" | grep -cE "\s$instruction(\s|$)" || true)
        echo "   $instruction: $count"
        [ "$count" -gt 0 ] || fail "no $instruction in the program: built without branch protection"
    done
fi

echo "== the unpacked program under $qemu, with Debian's $arch Qt"
SMPTEST_PROGRAM=$program SMPTEST_DESKTOP_ENTRY=$root/usr/share/applications/$id.desktop \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$qemu" "$realwindow" >"$work/window.log" 2>&1 ||
    fail "the packaged program's window under $qemu: $(cat "$work/window.log")"
grep -E '^(PASS|FAIL|SKIP|Totals)|program ' "$work/window.log" | sed 's/^/   /'
grep -q "^Totals: .* 0 failed" "$work/window.log" || fail "tst_realwindow: $(cat "$work/window.log")"
# In a throwaway root of the package's own release with its architecture's
# libraries (make test-riscv64's), the package is installed with apt as a
# user installs it, its installed program's window checked the same way, and
# removed again. Never on a machine of one's own: it changes the system.
if [ "${SMP_CROSS_INSTALL:-}" = 1 ]; then
    echo "== installed with apt, started under $qemu, removed"
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$work/install.log" 2>&1 ||
        fail "apt-get install: $(cat "$work/install.log")"
    [ "$(dpkg-query -W -f='${Status} ${Architecture}' smptest)" = "install ok installed $arch" ] ||
        fail "dpkg: $(dpkg-query -W -f='${Status} ${Architecture}' smptest)"
    SMPTEST_PROGRAM=/usr/bin/smptest SMPTEST_DESKTOP_ENTRY=/usr/share/applications/$id.desktop \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$qemu" "$realwindow" >"$work/installed.log" 2>&1 ||
        fail "the installed program's window under $qemu: $(cat "$work/installed.log")"
    grep -E '^Totals' "$work/installed.log" | sed 's/^/   /'
    grep -q "^Totals: .* 0 failed" "$work/installed.log" || fail "tst_realwindow: $(cat "$work/installed.log")"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge smptest >"$work/remove.log" 2>&1 ||
        fail "apt-get remove: $(cat "$work/remove.log")"
    [ ! -e /usr/bin/smptest ] || fail "/usr/bin/smptest is still there after apt-get remove"
fi
echo "$arch package test passed"
