#!/usr/bin/env bash
# Installs what the arm64 cross build and its tests under qemu need, on a
# Debian 12 x86-64 machine: the arm64 architecture, the cross compiler and
# binutils, Debian's arm64 Qt next to the native one, and qemu-user from
# bookworm-backports (Debian 12's own qemu 7.2 cannot start a child process
# from a Qt program). Idempotent: only what is missing is added.
set -euo pipefail

APT_OPTS=(-o DPkg::Lock::Timeout=900)
CROSS_PACKAGES=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu
                qt6-base-dev:arm64 libgl-dev:arm64 libxkbcommon-dev:arm64 libx11-dev:arm64
                libxtst-dev:arm64)
QEMU_PACKAGES=(qemu-user)
BACKPORTS_LIST=/etc/apt/sources.list.d/smptest-bookworm-backports.sources
BACKPORTS_PIN=/etc/apt/preferences.d/smptest-bookworm-backports

run_as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "The arm64 build needs root to install packages; run as root: $*" >&2
        exit 1
    fi
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }

# qemu-user of version 10 or newer counts as present.
qemu_ok() {
    installed qemu-user || return 1
    local version
    version=$(dpkg-query -W -f='${Version}' qemu-user)
    version=${version#*:}
    [ "${version%%.*}" -ge 10 ]
}

missing=()
for p in "${CROSS_PACKAGES[@]}"; do installed "$p" || missing+=("$p"); done
qemu_ok || missing+=("${QEMU_PACKAGES[@]/%//bookworm-backports}")
[ ${#missing[@]} -eq 0 ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    run_as_root dpkg --add-architecture arm64
fi
if [ ! -f "$BACKPORTS_LIST" ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    run_as_root tee "$BACKPORTS_LIST" >/dev/null <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
if [ ! -f "$BACKPORTS_PIN" ]; then
    # Nothing comes from backports unless it is asked for by name.
    run_as_root tee "$BACKPORTS_PIN" >/dev/null <<'PIN'
Package: *
Pin: release n=bookworm-backports
Pin-Priority: 100
PIN
fi

# An unreachable third-party source must not stop the install: apt update
# reports it and goes on; only the Debian sources matter here.
run_as_root apt-get "${APT_OPTS[@]}" update ||
    echo "apt-get update reported errors; installing from the package lists it could read" >&2
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${APT_OPTS[@]}" install -y \
    --no-install-recommends "${missing[@]}"
