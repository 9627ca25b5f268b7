# What scripts/test-debian.sh and scripts/test-riscv64.sh share: a Debian
# root made with mmdebstrap from the Debian mirror this machine's apt uses,
# the committed tree copied in, commands run inside it, and the root removed
# again on every way out: success, failure, Ctrl+C or kill. Sourced, not run:
#
#   NAME=test-foo        the script's name, for its messages
#   source scripts/debian-root.sh
#   make_root SUITE ARCHITECTURES PACKAGES   (ARCHITECTURES: amd64 or amd64,riscv64)
#   make_bare_root SUITE ARCHITECTURES PACKAGES   (the same without the tree)
#   in_namespace bash -c "$chroot_steps" steps host "$root" "step" ...   (with the network)
#   in_namespace --net bash -c "$chroot_steps" steps own "$root" "step" ...
#
# The root's /proc, /sys and /dev are mounted in a mount namespace of the run's
# own, which ends with the run: the host never sees those mounts, so removing
# the root cannot reach into the host's /dev. The tests run in a network
# namespace of their own as well, so the X servers they start cannot meet the
# host's on an abstract socket; the packages are installed before that, with
# the network.
#
# Needs root (mmdebstrap, chroot, mounts); installs mmdebstrap when missing.
# shellcheck shell=bash

started=$SECONDS
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

[ "$(id -u)" = 0 ] || {
    echo "$NAME builds a Debian root and mounts into it: run it as root" >&2
    exit 1
}
if ! command -v mmdebstrap >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
        --no-install-recommends mmdebstrap
fi

root=""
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
    if [ -n "$root" ]; then
        if [ -n "$(mounts_under_root)" ]; then
            mounts_under_root | sort -r | xargs -r -d '\n' umount -l || true
        fi
        if [ -n "$(mounts_under_root)" ]; then
            echo "$NAME: $root still has mounts; not removing it:" >&2
            mounts_under_root >&2
            status=1
        else
            rm -rf --one-file-system "$root"
        fi
    fi
    echo "$NAME: $(minutes $((SECONDS - started))) in all, exit status $status"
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
    local status=0
    wait "$namespace" || status=$?
    namespace=""
    return "$status"
}

# Mounts what programs in the root expect, then runs each command in the root
# from the project folder, each one also when one before it failed.
# shellcheck disable=SC2016,SC2034 # expanded by the bash inside; not every script that sources this runs it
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
        TERM="${TERM:-dumb}" ${JOBS:+JOBS=$JOBS} sh -c "cd /src/smptest && $step" && result=passed || result=FAILED
    [ "$result" = passed ] || failed="$failed, $step"
    echo "== $step: $result in $(( (SECONDS - began) / 60 )) min $(( (SECONDS - began) % 60 )) s"
done
[ -z "$failed" ] || { echo "== failed in Debian $(cat "$root/etc/debian_version"): ${failed#, }"; exit 1; }
'

# Makes the root of Debian SUITE for ARCHITECTURES (the first is the
# native one) with PACKAGES (comma-separated, on top of the apt variant) and
# copies the committed tree to /src/smptest in it; sets root.
make_root() {
    make_bare_root "$@"
    mkdir -p "$root/src/smptest"
    git archive --format=tar HEAD | tar -x -C "$root/src/smptest"
}

# The same root without the tree, for a caller that brings its own.
make_bare_root() {
    local suite=$1 architectures=$2 packages=$3
    # The mirrors this machine's apt reads its own release and its security
    # updates from, whichever way its sources are written.
    local host_release mirror security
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
    # Unstable has neither updates nor security updates of its own.
    local sources=("deb $mirror $suite main")
    if [ "$suite" != unstable ]; then
        sources+=("deb $mirror $suite-updates main")
        [ -z "$security" ] || sources+=("deb $security $suite-security main")
    fi

    root=$(mktemp -d "${TMPDIR:-/var/tmp}/smptest-$NAME.XXXXXX")
    chmod 755 "$root"
    echo "== Debian $suite root ($architectures) in $root from $mirror"
    local began=$SECONDS
    # The mirror may be a snapshot of the archive whose Release files have
    # expired: the root's apt accepts them (Check-Valid-Until off in the
    # root only, never on the host). apt's lists stay in the root, so a
    # script can ask what the release has.
    in_namespace mmdebstrap --variant=apt --architectures="$architectures" \
        --include="$packages" --skip=cleanup/apt/lists \
        --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$root" "${sources[@]}" || {
        echo "$NAME: mmdebstrap could not make the Debian $suite root ($architectures), above" >&2
        exit 1
    }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    echo "== root: $(minutes $((SECONDS - began)))"
}
