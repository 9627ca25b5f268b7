#!/usr/bin/env bash
# The cross build for RISC-V 64 (Debian riscv64) and its tests under
# qemu-riscv64: Qt for riscv64 is in Debian 13 only, so they run in a Debian
# 13 root with both architectures (amd64 for cmake, moc and the cross
# compiler, riscv64 for Qt and the C library), made, used and removed as
# scripts/debian-root.sh does it. Inside, the workflow preset riscv64 runs,
# as make test-arm64 runs arm64's. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=test-riscv64
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

# The host's tools and the window tests' X server and fonts (those of make
# deps), the cross compiler, qemu-user, and riscv64's Qt and X libraries.
RISCV64_PACKAGES=make,ca-certificates,cmake,doctest-dev,librsvg2-bin,gzip,xvfb,xauth,x11-utils
RISCV64_PACKAGES+=,fonts-dejavu-core,fonts-noto-core,fonts-liberation,fonts-cantarell
RISCV64_PACKAGES+=,g++-riscv64-linux-gnu,binutils-riscv64-linux-gnu,qemu-user
RISCV64_PACKAGES+=,qt6-base-dev:riscv64,libgl-dev:riscv64,libxkbcommon-dev:riscv64
RISCV64_PACKAGES+=,libx11-dev:riscv64,libxtst-dev:riscv64
make_root trixie amd64,riscv64 "$RISCV64_PACKAGES"

in_namespace --net bash -c "$chroot_steps" steps own "$root" \
    "make cross-workflow PRESET=riscv64"
echo "test-riscv64: the riscv64 build and its tests passed on Debian $(cat "$root/etc/debian_version")"
