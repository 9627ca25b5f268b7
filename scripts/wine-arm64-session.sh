#!/usr/bin/env bash
# Runs one command inside a private arm64 Wine session, for the Windows on Arm
# build (preset windows-arm64): the session of scripts/wine-session.sh (its
# own prefix, X server and virtual desktop; the same options), with Wine
# itself Debian's arm64 Wine, from an arm64 Debian root made with mmdebstrap
# and run through qemu-aarch64:
#
#   scripts/wine-arm64-session.sh [wine-session.sh options] -- command ...
#
# The root has the host release's wine64:arm64 and fonts-wine, from the Debian
# mirror this machine's apt uses. The command runs on the host, in mount and
# PID namespaces of the run's own (which end with it: the host never sees the
# root's mounts), with `wine64` and `wineserver` on its PATH running the
# root's arm64 Wine in the root. The host's /tmp and the source tree are
# bound into the root at the same paths, so a program, a prefix or a file
# has one path on both sides; Xvfb, xwininfo, xdotool and the checks run on
# the host. Arm64 programs run through a binfmt_misc entry of the run's own
# (qemu-aarch64 from qemu-user 10 or newer, opened once: F), removed at the
# end, as is the root, however the run ends. Making the root takes about 2
# minutes, 15 s when the cache holds it (below). Needs root.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/.." && pwd)
started=$SECONDS
say() { echo "wine-arm64-session: $*" >&2; }

[ "$(id -u)" = 0 ] || { say "makes a Debian root and mounts into it: run it as root"; exit 1; }
QEMU=/usr/bin/qemu-aarch64
qemu_new_enough() {
    [ -x "$QEMU" ] && "$QEMU" --version | awk 'NR == 1 { split($3, v, "."); exit !(v[1] >= 10) }'
}
if ! qemu_new_enough; then
    # qemu-user 10 (backports on Debian 12): what the Arm build's tests use.
    bash "$here/deps-cross.sh" arm64 >&2 || exit 1
fi
# mmdebstrap needs arch-test for a root of another processor.
if ! command -v mmdebstrap >/dev/null || ! command -v arch-test >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends mmdebstrap arch-test \
        >&2 || exit 1
fi

host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
# shellcheck source=scripts/debian-mirror.sh
source "$here/debian-mirror.sh"
mirror=$(debian_mirror "$host_release")
[ -n "$mirror" ] || { say "apt's sources name no mirror for $host_release"; exit 1; }
sources=("deb $mirror $host_release main" "deb $mirror $host_release-updates main")
security=$(debian_mirror "$host_release-security")
[ -z "$security" ] || sources+=("deb $security $host_release-security main")

root=$(mktemp -d "${TMPDIR:-/tmp}/smptest-wine-arm64.XXXXXX")
chmod 755 "$root"
binfmt=/proc/sys/fs/binfmt_misc
# mmdebstrap takes an entry of this name with the F flag as one it needs no
# qemu copied into the root for.
entry=qemu-aarch64
namespace=""
mounts_under_root() { findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root) == 1'; }
finish() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ -n "$namespace" ] && kill -0 "$namespace" 2>/dev/null; then
        # unshare's end by SIGKILL ends every process and mount inside.
        kill -KILL "$namespace" 2>/dev/null || true
        wait "$namespace" 2>/dev/null || true
    fi
    # The entry goes with the last session: each holds the lock shared for
    # its whole run, and the one that made the entry (or mounted the file
    # system) left a note of it, which the last one out reads.
    if [ -n "${binfmt_lock:-}" ] && flock -x -n "$binfmt_lock"; then
        if [ -f "$binfmt_note" ]; then
            grep -qx entry "$binfmt_note" && [ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
            grep -qx mounted "$binfmt_note" && umount "$binfmt" 2>/dev/null
            rm -f "$binfmt_note"
        fi
    fi
    if [ -n "$(mounts_under_root)" ]; then
        mounts_under_root | sort -r | xargs -r -d '\n' umount -l || true
    fi
    if [ -n "$(mounts_under_root)" ]; then
        say "$root still has mounts; not removing it"
        status=1
    else
        rm -rf --one-file-system "$root"
    fi
    say "$((SECONDS - started)) s in all, exit status $status"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# An aarch64 ELF program runs through qemu-aarch64, opened now (F), so that
# it runs inside the root, which has no qemu of its own.
binfmt_note=/tmp/smptest-binfmt-aarch64.made
exec {binfmt_lock}>/tmp/smptest-binfmt-aarch64.lock
flock -s "$binfmt_lock"
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || { say "cannot mount $binfmt"; exit 1; }
    echo mounted >>"$binfmt_note"
fi
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
if [ -e "$binfmt/$entry" ]; then
    grep -q '^flags:.*F' "$binfmt/$entry" ||
        { say "$binfmt/$entry exists without the F flag: aarch64 programs cannot run in the root"; exit 1; }
else
    echo ":$entry:M::$magic:$mask:$QEMU:F" >"$binfmt/register" ||
        { say "cannot register $QEMU for aarch64 programs"; exit 1; }
    echo entry >>"$binfmt_note"
fi

# Runs "$@" in new mount and PID namespaces in the background and waits for
# it, so that a signal reaches finish at once.
in_namespace() {
    unshare --mount --propagation private --pid --fork --kill-child "$@" &
    namespace=$!
    wait "$namespace"
    local status=$?
    namespace=""
    return $status
}

# The root as mmdebstrap makes it is kept as a tar file in a cache folder
# outside the tree, named for the arm64 wine64 it holds, and unpacked anew
# for every session: a session starts from the same files every time.
cache=${SMP_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/smptest}/wine-arm64
wine_version=$(apt-cache policy wine64:arm64 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')
tarball=""
made=""
[ -z "$wine_version" ] || tarball=$cache/$host_release-wine64_${wine_version//[:~]/_}.tar
began=$SECONDS
if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
    say "arm64 Debian $host_release root with Wine ${wine_version:-(version not known here)}"
    mkdir -p "$cache"
    made=$(mktemp "$cache/.root.XXXXXX.tar")
    in_namespace mmdebstrap --architectures=arm64 --variant=apt --include=wine64,fonts-wine \
        --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' \
        "$host_release" "$made" "${sources[@]}" >"$root.log" 2>&1 || {
        tail -20 "$root.log" >&2
        rm -f "$root.log" "$made"
        say "mmdebstrap could not make the root"
        exit 1
    }
    if [ -n "$tarball" ]; then
        find "$cache" -maxdepth 1 -name "$host_release-wine64_*.tar" -delete
        mv "$made" "$tarball"
    else
        tarball=$made
    fi
fi
tar -x -C "$root" -f "$tarball"
[ "${tarball##*/}" != "${made##*/}" ] || rm -f "$tarball"
rm -f "$root.log"
say "root in $root in $((SECONDS - began)) s"
for program in wine64 wineserver64; do
    [ -x "$root/usr/lib/wine/$program" ] || { say "the root has no /usr/lib/wine/$program"; exit 1; }
done

# The host's side of Wine: wine64 and wineserver run the root's, in the root,
# in the caller's folder and environment.
bin=$root/smptest-bin
mkdir -p "$bin"
for pair in wine64:wine64 wineserver:wineserver64 wineserver64:wineserver64; do
    cat >"$bin/${pair%%:*}" <<WRAPPER
#!/bin/sh
exec chroot "$root" /bin/sh -c 'cd "\$0" 2>/dev/null || cd /; exec /usr/lib/wine/${pair#*:} "\$@"' "\$PWD" "\$@"
WRAPPER
    chmod 755 "$bin/${pair%%:*}"
done

# shellcheck disable=SC2016 # expanded by the bash inside
inside='
set -e
root=$1 bin=$2 tree=$3
shift 3
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mount --bind /tmp "$root/tmp"
case "$tree" in
/tmp/*) ;;
*) mkdir -p "$root$tree" && mount --bind "$tree" "$root$tree" ;;
esac
set +e
PATH="$bin:$PATH" SMP_WINE_ARM64_ROOT="$root" bash "$tree/scripts/wine-session.sh" "$@"
'
in_namespace bash -c "$inside" session "$root" "$bin" "$source_root" "$@"
