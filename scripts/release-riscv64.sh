#!/usr/bin/env bash
# The riscv64 package of make release: Qt for riscv64 is in Debian 13 only,
# so it is cross-built in a Debian 13 root with both architectures (amd64
# for cmake, moc and the cross compiler, riscv64 for Qt and the C library).
#
#   scripts/release-riscv64.sh TREE   (from scripts/release.sh, with its
#                                      SOURCE_DATE_EPOCH, TZ, LC_ALL, umask, JOBS)
#
# TREE is mounted into the root at its own path and `scripts/release.sh
# --package riscv64` runs there, so the package lands in TREE's release/
# folder like the others and its build folder is TREE's build/release/riscv64.
# The root itself is mounted read-only, with empty /tmp and /root of the run's
# own: a run leaves nothing in it. With SMP_RISCV64_ROOT naming a root made by
# riscv64_root (scripts/debian-root.sh), as make test-reproducible makes one
# for its three runs, that root is used and left; otherwise riscv64_root
# unpacks one from its tarball in TREE's build/roots (made first when there
# is none) and removes it again on every way out. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(cd "$1" && pwd -P)

NAME="release-riscv64"
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

debian=${SMP_RISCV64_ROOT:-}
if [ -n "$debian" ]; then
    if ! [ -f "$debian/etc/debian_version" ] || ! [ -d "$debian/usr/lib/riscv64-linux-gnu" ]; then
        echo "$NAME: SMP_RISCV64_ROOT=$debian is no Debian root with riscv64 libraries" >&2
        exit 1
    fi
else
    riscv64_root
    debian=$root
fi

# shellcheck disable=SC2016 # expanded by the bash inside
inside='
set -e
debian=$1
tree=$2
mount --bind "$debian" "$debian"
mount -t proc proc "$debian/proc"
mount --rbind /dev "$debian/dev"
mount -t tmpfs -o mode=1777 tmpfs "$debian/tmp"
mount -t tmpfs -o mode=700 tmpfs "$debian/root"
mkdir -p "$debian$tree"
mount --bind "$tree" "$debian$tree"
mount -o remount,bind,ro "$debian"
exec chroot "$debian" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" TZ="$TZ" LC_ALL="$LC_ALL" JOBS="$JOBS" \
    ${RELEASE_DIR:+RELEASE_DIR=$RELEASE_DIR} ${RELEASE_BUILD:+RELEASE_BUILD=$RELEASE_BUILD} \
    bash "$tree/scripts/release.sh" --package riscv64
'
echo "== riscv64 package in Debian $(cat "$debian/etc/debian_version") ($debian)"
began=$SECONDS
in_namespace --net bash -c "$inside" inside "$debian" "$tree"
echo "== riscv64 package: $(minutes $((SECONDS - began)))"
