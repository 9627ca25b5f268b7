#!/usr/bin/env bash
# The README's test command, the package test and the Windows suite on a
# fresh Debian 13 (trixie), as a new user of that release meets them: a root
# made with mmdebstrap from the Debian mirror this machine's apt uses, the
# committed tree copied in, `make test`, `make package-test` and
# `make test-windows` run inside (they share the build folder build/; the
# Windows program is built there with Debian 13's mingw-w64 and its tests run
# under its Wine), and the root removed again on every way out: success,
# failure, Ctrl+C or kill.
#
# The root's /proc, /sys and /dev are mounted in a mount namespace of the run's
# own, which ends with the run: the host never sees those mounts, so removing
# the root cannot reach into the host's /dev. The tests run in a network
# namespace of their own as well, so the X servers they start cannot meet the
# host's on an abstract socket; the packages are installed before that, with
# the network.
#
# Needs root (mmdebstrap, chroot, mounts); installs mmdebstrap when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUITE=trixie
started=$SECONDS
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

[ "$(id -u)" = 0 ] || {
    echo "test-debian13 builds a Debian root and mounts into it: run it as root" >&2
    exit 1
}
if ! command -v mmdebstrap >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
        --no-install-recommends mmdebstrap
fi

# The mirrors this machine's apt reads its own release and its security
# updates from, whichever way its sources are written.
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
repo_of() {
    # shellcheck disable=SC2016 # apt fills in the $(...) fields
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
        awk -v release="$1" '$2 == release { print $1; exit }'
}
mirror=$(repo_of "$host_release")
security=$(repo_of "$host_release-security")
[ -n "$mirror" ] || {
    echo "apt's sources name no mirror for $host_release: no Debian mirror to build the root from" >&2
    exit 1
}
sources=("deb $mirror $SUITE main" "deb $mirror $SUITE-updates main")
[ -z "$security" ] || sources+=("deb $security $SUITE-security main")

root=$(mktemp -d "${TMPDIR:-/var/tmp}/smptest-debian13.XXXXXX")
chmod 755 "$root"
namespace=""
# Mounts of the host's view under the root: none is ever made there, but one
# made by hand would be unmounted before anything is removed.
mounts_under_root() { findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root) == 1'; }
finish() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$namespace" ] && kill -0 "$namespace" 2>/dev/null; then
        # unshare ignores SIGTERM and SIGINT while it waits; its end by SIGKILL
        # kills the first process of the PID namespace, and with it every
        # process and mount of the run's namespaces.
        kill -KILL "$namespace" 2>/dev/null || true
        wait "$namespace" 2>/dev/null || true
    fi
    if [ -n "$(mounts_under_root)" ]; then
        mounts_under_root | sort -r | xargs -r -d '\n' umount -l || true
    fi
    if [ -n "$(mounts_under_root)" ]; then
        echo "test-debian13: $root still has mounts; not removing it:" >&2
        mounts_under_root >&2
        status=1
    else
        rm -rf --one-file-system "$root"
    fi
    echo "test-debian13: $(minutes $((SECONDS - started))) in all, exit status $status"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs "$@" in new mount and PID namespaces (and a network namespace when the
# first argument is --net) in the background and waits for it, so that a
# signal reaches finish at once; unshare's end kills everything inside.
in_namespace() {
    local flags=(--mount --propagation private --pid --fork --kill-child)
    [ "$1" != --net ] || {
        flags+=(--net)
        shift
    }
    unshare "${flags[@]}" "$@" &
    namespace=$!
    wait "$namespace"
    namespace=""
}

# Mounts what programs in the root expect, then runs each command in the root
# from the project folder, each one also when one before it failed.
# shellcheck disable=SC2016 # expanded by the bash inside
chroot_steps='
set -e
network=$1
root=$2
shift 2
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
[ "$network" = own ] && ip link set lo up
failed=""
for step in "$@"; do
    began=$SECONDS
    echo "== $step (in Debian $(cat "$root/etc/debian_version"))"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        TERM="${TERM:-dumb}" sh -c "cd /src/smptest && $step" && result=passed || result=FAILED
    [ "$result" = passed ] || failed="$failed, $step"
    echo "== $step: $result in $(( (SECONDS - began) / 60 )) min $(( (SECONDS - began) % 60 )) s"
done
[ -z "$failed" ] || { echo "== failed in Debian 13: ${failed#, }"; exit 1; }
'

echo "== Debian 13 root in $root from $mirror"
began=$SECONDS
in_namespace mmdebstrap --variant=apt --include=make,ca-certificates "$SUITE" "$root" "${sources[@]}"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src/smptest"
git archive --format=tar HEAD | tar -x -C "$root/src/smptest"
echo "== root: $(minutes $((SECONDS - began)))"

# What make test, make package-test and make test-windows install, with the
# network.
in_namespace bash -c "$chroot_steps" steps host "$root" \
    "make deps 'EXTRA_PACKAGES=\$(PACKAGE_TOOLS) \$(WINDOWS_PACKAGES)'"
in_namespace --net bash -c "$chroot_steps" steps own "$root" "make test" "make package-test" \
    "make test-windows"
echo "test-debian13: make test, make package-test and make test-windows passed on Debian $(cat "$root/etc/debian_version")"
