#!/usr/bin/env bash
# Installs what a cross build for another Debian architecture and its tests
# under qemu need, on a Debian x86-64 machine:
#   scripts/deps-cross.sh arm64 | armhf
# the architecture, the cross compiler and binutils, Debian's Qt of that
# architecture next to the native one, and qemu-user 10 or newer
# (qemu 7.2 cannot start a child process from a Qt program). The release's own
# qemu-user is taken when it is new enough (Debian 13); otherwise it comes from
# the release's backports (Debian 12), pinned so that nothing else does.
# Idempotent: only what is missing is added.
set -euo pipefail

APT_OPTS=(-o DPkg::Lock::Timeout=900)
ARCH=${1:?"usage: deps-cross.sh arm64|armhf"}
case $ARCH in
arm64) TRIPLET=aarch64-linux-gnu ;;
armhf) TRIPLET=arm-linux-gnueabihf ;;
*)
    echo "deps-cross.sh: no cross build for $ARCH (arm64 or armhf)" >&2
    exit 2
    ;;
esac
CROSS_PACKAGES=("g++-$TRIPLET" "binutils-$TRIPLET"
                "qt6-base-dev:$ARCH" "libgl-dev:$ARCH" "libxkbcommon-dev:$ARCH" "libx11-dev:$ARCH"
                "libxtst-dev:$ARCH")
QEMU_MAJOR=10

ROOT_FOR="The $ARCH build"
# shellcheck source=scripts/run-as-root.sh
source "$(dirname "${BASH_SOURCE[0]}")/run-as-root.sh"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }

# True when the Debian version $1 (epoch allowed) is QEMU_MAJOR or newer.
new_enough() {
    local version=${1#*:}
    [ -n "$version" ] && [ "${version%%.*}" -ge "$QEMU_MAJOR" ] 2>/dev/null
}

# The version apt would install for qemu-user from the suite $1, or by default.
candidate() {
    if [ -n "${1:-}" ]; then
        apt-cache madison qemu-user | awk -v suite="$1" '$0 ~ " " suite "/" { print $3; exit }'
    else
        apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p' | grep -v '(none)' || true
    fi
}

apt_update() {
    # An unreachable third-party source must not stop the install: apt update
    # reports it and goes on; only the Debian sources matter here.
    run_as_root apt-get "${APT_OPTS[@]}" update ||
        echo "apt-get update reported errors; installing from the package lists it could read" >&2
}

missing=()
for p in "${CROSS_PACKAGES[@]}"; do installed "$p" || missing+=("$p"); done
qemu_missing=yes
installed qemu-user && new_enough "$(dpkg-query -W -f='${Version}' qemu-user)" && qemu_missing=no
[ ${#missing[@]} -eq 0 ] && [ "$qemu_missing" = no ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx "$ARCH"; then
    run_as_root dpkg --add-architecture "$ARCH"
fi
apt_update

if [ "$qemu_missing" = yes ]; then
    if new_enough "$(candidate)"; then
        missing+=(qemu-user)
    else
        codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
        [ -n "$codename" ] || {
            echo "qemu-user $(candidate) is older than $QEMU_MAJOR and the release has no code name for its backports" >&2
            exit 1
        }
        backports=$codename-backports
        # shellcheck source=scripts/debian-mirror.sh
        source "$(dirname "${BASH_SOURCE[0]}")/debian-mirror.sh"
        mirror=$(debian_mirror "$codename")
        [ -n "$mirror" ] || {
            echo "apt's sources name no Debian mirror for $codename, to take $backports from" >&2
            exit 1
        }
        list=/etc/apt/sources.list.d/smptest-$backports.sources
        pin=/etc/apt/preferences.d/smptest-$backports
        if [ ! -f "$list" ] && ! grep -rqs "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
            run_as_root tee "$list" >/dev/null <<SOURCES
Types: deb
URIs: $mirror
Suites: $backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        fi
        if [ ! -f "$pin" ]; then
            # Nothing comes from backports unless it is asked for by name.
            run_as_root tee "$pin" >/dev/null <<PIN
Package: *
Pin: release n=$backports
Pin-Priority: 100
PIN
        fi
        apt_update
        new_enough "$(candidate "$backports")" || {
            echo "neither $codename nor $backports offers qemu-user $QEMU_MAJOR or newer" >&2
            exit 1
        }
        missing+=("qemu-user/$backports")
    fi
fi

run_as_root env DEBIAN_FRONTEND=noninteractive apt-get "${APT_OPTS[@]}" install -y \
    --no-install-recommends "${missing[@]}"
