# What the scripts that test or build in a Debian root share: a root made
# with mmdebstrap from the Debian mirror this machine's apt uses, the
# committed tree copied in, commands run inside it, and the root removed again
# on every way out: success, failure, Ctrl+C or kill. Sourced, not run, from
# the project folder:
#
#   NAME=test-foo        the script's name, for its messages
#   source scripts/debian-root.sh
#   make_root SUITE ARCHITECTURES PACKAGES   (ARCHITECTURES: amd64 or amd64,riscv64)
#   make_bare_root SUITE ARCHITECTURES PACKAGES   (the same without the tree)
#   riscv64_root         (the Debian 13 root with riscv64, from its tarball)
#   copy_tree            (the committed tree to /src/smptest in the root)
#   in_namespace bash -c "$chroot_steps" steps host "$root" "step" ...   (with the network)
#   in_namespace --net bash -c "$chroot_steps" steps own "$root" "step" ...
#   end_runs() { ...; }  (the script's own, when it has runs of its own in the
#                        root: the end calls it before anything is removed)
#
# The roots are made in build/roots/. The .debs apt downloads for any of them
# are kept in build/roots/apt-archives/, so a package is downloaded once for
# all the roots: a root made afresh still unpacks and configures every
# package, and a step with the network still installs what it needs itself.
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
# shellcheck source=scripts/debian-mirror.sh
source scripts/debian-mirror.sh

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

roots=$PWD/build/roots
export SMP_APT_ARCHIVES=$roots/apt-archives
root=""
namespace=""
scratch=""      # a file being written, removed when the script ends before it is whole
# Mounts of the host's view under the root: none is ever made there, but one
# made by hand would be unmounted before anything is removed.
mounts_under_root() { findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root) == 1'; }
finish() {
    local status=$?
    trap - EXIT INT TERM
    # What the script still runs in the root ends first (the script's own
    # end_runs, when it has one).
    if declare -F end_runs >/dev/null; then end_runs; fi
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
    [ -z "$scratch" ] || rm -f "$scratch"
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

# Runs "$@" with the apt archive cache to itself: apt in a root locks the
# folder, and a second run of the same tree waits here instead of failing.
with_archives() {
    local lock status=0
    mkdir -p "$SMP_APT_ARCHIVES"
    exec {lock}>"$roots/apt-archives.lock"
    flock "$lock"
    "$@" || status=$?
    exec {lock}>&-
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
[ "$network" = own ] || mount --bind "$SMP_APT_ARCHIVES" "$root/var/cache/apt/archives"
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

# Sets sources to the lines of apt's sources for Debian SUITE in a root: the
# mirrors this machine's apt reads its own release and its security updates
# from, whichever way its sources are written.
root_sources() {
    local suite=$1 host_release security
    host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    mirror=$(debian_mirror "$host_release")
    security=$(debian_mirror "$host_release-security")
    [ -n "$mirror" ] || {
        echo "apt's sources name no mirror for $host_release: no Debian mirror to build the root from" >&2
        exit 1
    }
    # Unstable has neither updates nor security updates of its own.
    sources=("deb $mirror $suite main")
    if [ "$suite" != unstable ]; then
        sources+=("deb $mirror $suite-updates main")
        [ -z "$security" ] || sources+=("deb $security $suite-security main")
    fi
}

# An empty folder in build/roots for a root; sets root.
new_root() {
    mkdir -p "$roots"
    root=$(mktemp -d "$roots/$NAME.XXXXXX")
    chmod 755 "$root"
}

# Makes the root of Debian SUITE for ARCHITECTURES (the first is the
# native one) with PACKAGES (comma-separated, on top of the apt variant) and
# copies the committed tree to /src/smptest in it; sets root.
make_root() {
    make_bare_root "$@"
    copy_tree
}

# The committed tree to /src/smptest in the root.
copy_tree() {
    mkdir -p "$root/src/smptest"
    git archive --format=tar HEAD | tar -x -C "$root/src/smptest"
}

# The same root without the tree, for a caller that brings its own.
make_bare_root() {
    local suite=$1 architectures=$2 packages=$3 mirror sources
    root_sources "$suite"
    new_root
    echo "== Debian $suite root ($architectures) in $root from $mirror"
    local began=$SECONDS
    # The mirror may be a snapshot of the archive whose Release files have
    # expired: the root's apt accepts them (Check-Valid-Until off in the
    # root only, never on the host). apt's lists stay in the root, so a
    # script can ask what the release has. apt downloads into the archive
    # cache, mounted on the root's own only while mmdebstrap runs, and
    # keeps every .deb there (essential/unlink would remove those it got).
    # shellcheck disable=SC2016 # expanded by the hooks' shell
    with_archives in_namespace mmdebstrap --variant=apt --architectures="$architectures" \
        --include="$packages" --skip=cleanup/apt/lists,essential/unlink \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
        --setup-hook='mount --bind "$SMP_APT_ARCHIVES" "$1/var/cache/apt/archives"' \
        --customize-hook='umount "$1/var/cache/apt/archives"' \
        --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$root" "${sources[@]}" || {
        echo "$NAME: mmdebstrap could not make the Debian $suite root ($architectures), above" >&2
        exit 1
    }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    echo "== root: $(minutes $((SECONDS - began)))"
}

# The Debian 13 root with amd64 and riscv64 that make test-riscv64 tests in
# and make release builds the riscv64 package in (Qt for riscv64 is in
# Debian 13 only): the host's tools and the window tests' X server and fonts
# (those of make deps), the cross compiler, qemu-user (the toolchain file
# requires it), riscv64's Qt and X libraries, dpkg-shlibdeps and file for
# cpack, and the package test's tools (hardening-check is devscripts'). And
# Debian 13's lintian: the package carries its override for the AppStream
# warning only where the lintian at hand knows that tag (data/CMakeLists.txt).
RISCV64_PACKAGES=make,ca-certificates,cmake,doctest-dev,librsvg2-bin,gzip,xvfb,xauth,x11-utils
RISCV64_PACKAGES+=,fonts-dejavu-core,fonts-noto-core,fonts-liberation,fonts-cantarell
RISCV64_PACKAGES+=,g++-riscv64-linux-gnu,binutils-riscv64-linux-gnu,qemu-user
RISCV64_PACKAGES+=,qt6-base-dev:riscv64,libgl-dev:riscv64,libxkbcommon-dev:riscv64
RISCV64_PACKAGES+=,libx11-dev:riscv64,libxtst-dev:riscv64
RISCV64_PACKAGES+=,dpkg-dev,file,lintian,devscripts

# Sets root to a fresh copy of that root. It is made once and kept as a
# tarball in build/roots, named after what it is made of: the suite, the
# architectures, the packages, this script, and the date of each of its
# sources' Release files (a new upload to the archive makes a new root).
# Each call unpacks the tarball into a folder of its own, removed again when
# the script ends; without the tarball the root is made and the tarball
# written from it before anything runs in it.
riscv64_root() {
    local suite=trixie architectures=amd64,riscv64 mirror sources key tarball
    root_sources "$suite"
    mkdir -p "$roots"
    root_key "$suite" "$architectures" "$RISCV64_PACKAGES" || {
        echo "== the archive's Release files cannot be read: the root is made without keeping it"
        make_bare_root "$suite" "$architectures" "$RISCV64_PACKAGES"
        return
    }
    tarball=$roots/$suite-riscv64-$key.tar
    if [ -f "$tarball" ]; then
        new_root
        local began=$SECONDS
        tar -x --numeric-owner --xattrs --xattrs-include='*' -f "$tarball" -C "$root" || {
            echo "$NAME: $tarball does not unpack" >&2
            exit 1
        }
        cp /etc/resolv.conf "$root/etc/resolv.conf"
        echo "== Debian $suite root ($architectures) in $root from $tarball: $(minutes $((SECONDS - began)))"
        return
    fi
    make_bare_root "$suite" "$architectures" "$RISCV64_PACKAGES"
    local began=$SECONDS
    # Written beside and renamed: a run that ends on the way leaves no tarball
    # that would pass for a whole one.
    scratch=$(mktemp "$tarball.XXXXXX")
    if ! tar -c --numeric-owner --xattrs -f "$scratch" -C "$root" . || ! mv "$scratch" "$tarball"; then
        echo "$NAME: could not write $tarball" >&2
        exit 1
    fi
    scratch=""
    find "$roots" -maxdepth 1 -name "$suite-riscv64-*.tar" ! -name "${tarball##*/}" -delete
    echo "== the root kept as $tarball: $(minutes $((SECONDS - began)))"
}

# Sets key to the key of a root (SUITE ARCHITECTURES PACKAGES, with sources
# set): a checksum of those, this script and the Date of every source's
# InRelease; fails when an InRelease cannot be read.
root_key() {
    local line words dates=""
    scratch=$(mktemp "$roots/InRelease.XXXXXX")
    for line in "${sources[@]}"; do
        read -ra words <<<"$line"
        /usr/lib/apt/apt-helper -q download-file "${words[1]%/}/dists/${words[2]}/InRelease" \
            "$scratch" >/dev/null 2>&1 || break
        dates+=$(grep -m 1 '^Date: ' "$scratch")$'\n'
    done
    rm -f "$scratch"
    scratch=""
    [ "$(grep -c '^Date: ' <<<"$dates")" = "${#sources[@]}" ] || return 1
    key=$({ printf '%s\n' "$@" "${sources[@]}" "$dates"; cat scripts/debian-root.sh; } |
        sha256sum | cut -c 1-16)
}
