#!/usr/bin/env bash
# The cross build for RISC-V 64 (Debian riscv64) and its tests under
# qemu-riscv64: Qt for riscv64 is in Debian 13 only, so they run in a Debian
# 13 root with both architectures (amd64 for cmake, moc and the cross
# compiler, riscv64 for Qt and the C library), the one make release builds
# the riscv64 package in, unpacked from its tarball (made first when there is
# none), used and removed as scripts/debian-root.sh does it. Inside, the
# workflow preset riscv64 runs, as make test-arm64 runs arm64's, then the
# riscv64 package's test (as make test-arm64-package's,
# tests/cross_package_test.sh) with Debian 13's lintian, on the same build
# folder, which here also installs the package with apt
# (the root holds a riscv64 system's libraries and is thrown away after).
# SMP_PICTURES=DIR keeps the picture of the window under qemu-riscv64
# (scripts/screenshot.sh) in DIR. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=test-riscv64
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

riscv64_root
copy_tree

steps=("make cross-workflow PRESET=riscv64"
       "SMP_CROSS_INSTALL=1 make cross-package-test ARCH=riscv64 PRESET=riscv64")
[ -z "${SMP_PICTURES:-}" ] ||
    steps+=("EMULATOR=qemu-riscv64 BUILD=build/riscv64 bash scripts/screenshot.sh build/riscv64/qt/smptest")
status=0
in_namespace --net bash -c "$chroot_steps" steps own "$root" "${steps[@]}" || status=$?
picture=$root/src/smptest/build/riscv64/pictures/smptest.png
if [ -n "${SMP_PICTURES:-}" ] && [ -f "$picture" ]; then
    mkdir -p "$SMP_PICTURES"
    cp "$picture" "$SMP_PICTURES/smptest-riscv64.png"
    echo "test-riscv64: the window's picture is $SMP_PICTURES/smptest-riscv64.png"
fi
[ "$status" = 0 ] || exit "$status"
echo "test-riscv64: the riscv64 build, its tests and its package test passed on Debian $(cat "$root/etc/debian_version")"
