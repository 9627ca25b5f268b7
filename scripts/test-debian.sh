#!/usr/bin/env bash
# The README's test command, the package test and the Windows suite on a
# fresh Debian release, as a new user of that release meets them:
#
#   scripts/test-debian.sh RELEASE [STEP ...]
#
# RELEASE is trixie (Debian 13), testing or unstable. A root is made with
# mmdebstrap from the Debian mirror this machine's apt uses, the committed
# tree copied in, and each STEP (a command run in the project folder) run
# inside. Without steps: `make test`, `make package-test` and, where the
# release has Wine, `make test-windows` (they share the build folder build/;
# the Windows program is built there with the release's mingw-w64 and its
# tests run under its Wine); where it has none, `make windows` builds the
# Windows program, its installer and its zip, and the run says that the
# Windows tests were skipped and why. The root is removed again on every way
# out: success, failure, Ctrl+C or kill.
#
# The mirror may be a snapshot of the archive, whose Release files have
# expired: the root's apt accepts them (Acquire::Check-Valid-Until is off in
# the root only, never on the host).
#
# The root's /proc, /sys and /dev are mounted in a mount namespace of the run's
# own, which ends with the run: the host never sees those mounts, so removing
# the root cannot reach into the host's /dev. The tests run in a network
# namespace of their own as well, so the X servers they start cannot meet the
# host's on an abstract socket; the packages are installed before that, with
# the network. JOBS, when set, is handed to the makes inside; ROOT_PACKAGES
# names Debian packages to install in the root besides what the steps need
# (the steps have no network). HOST_PACKAGE names a package built elsewhere
# (make deb on the host: build/smptest_<version>_<arch>.deb), checked in the
# root after the other steps as a user of that release meets it: lintian's
# findings shown (an error fails), installed with apt-get, its real window
# tested (the root's tst_realwindow, from make test), removed again.
#
# Needs root (mmdebstrap, chroot, mounts); installs mmdebstrap when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:-}
[ $# -gt 0 ] && shift
case "$release" in
trixie) name="Debian 13" ;;
testing) name="Debian testing" ;;
unstable | sid) release=unstable name="Debian unstable" ;;
*)
    echo "usage: $0 trixie|testing|unstable [STEP ...]" >&2
    exit 2
    ;;
esac
tag="test-debian-$release"
started=$SECONDS
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

[ "$(id -u)" = 0 ] || {
    echo "$tag builds a Debian root and mounts into it: run it as root" >&2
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
# Unstable has neither updates nor security updates of its own.
sources=("deb $mirror $release main")
if [ "$release" != unstable ]; then
    sources+=("deb $mirror $release-updates main")
    [ -z "$security" ] || sources+=("deb $security $release-security main")
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/smptest-debian-$release.XXXXXX")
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
        echo "$tag: $root still has mounts; not removing it:" >&2
        mounts_under_root >&2
        status=1
    else
        rm -rf --one-file-system "$root"
    fi
    echo "$tag: $(minutes $((SECONDS - started))) in all, exit status $status"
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
name=$3
jobs=$4
shift 4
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
        TERM="${TERM:-dumb}" ${jobs:+JOBS=$jobs} sh -c "cd /src/smptest && $step" && result=passed || result=FAILED
    [ "$result" = passed ] || failed="$failed, $step"
    echo "== $step: $result in $(( (SECONDS - began) / 60 )) min $(( (SECONDS - began) % 60 )) s"
done
[ -z "$failed" ] || { echo "== failed in $name: ${failed#, }"; exit 1; }
'

echo "== $name root in $root from $mirror"
began=$SECONDS
# apt's lists are kept in the root, for the look for Wine below.
in_namespace mmdebstrap --variant=apt --include=make,ca-certificates --skip=cleanup/apt/lists \
    --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$root" "${sources[@]}"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src/smptest"
git archive --format=tar HEAD | tar -x -C "$root/src/smptest"
echo "== root: $(minutes $((SECONDS - began)))"

# Whether the release has Wine: the Wine test packages the Makefile names,
# all of them installable from the root's archive (apt run with the root's
# own environment, as the steps are: the host's TMPDIR is not there).
# shellcheck disable=SC2016 # make expands $(WINE_PACKAGES)
wine_packages=$(make -s --no-print-directory --eval 'smp-wine-packages: ; @echo $(WINE_PACKAGES)' \
    smp-wine-packages)
# shellcheck disable=SC2086 # one word a package
if chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    apt-get -s -q install --no-install-recommends $wine_packages >/dev/null 2>&1; then
    wine=yes
else
    wine=""
fi
default_steps=""
if [ $# -eq 0 ]; then
    default_steps=yes
    set -- "make test" "make package-test"
    if [ -n "$wine" ]; then
        set -- "$@" "make test-windows"
    else
        set -- "$@" "make windows"
        echo "== $name has no Wine ($wine_packages): the Windows tests are skipped, make windows builds the program"
    fi
fi

if [ -n "${HOST_PACKAGE:-}" ]; then
    mkdir -p "$root/src/host-package"
    cp "$HOST_PACKAGE" "$root/src/host-package/"
    deb=/src/host-package/$(basename "$HOST_PACKAGE")
    cat >"$root/src/host-package/check.sh" <<CHECK
set -e
export DEBIAN_FRONTEND=noninteractive
lintian --fail-on error --display-info --pedantic $deb
apt-get install -y -q --no-install-recommends $deb
status=0
SMPTEST_PROGRAM=/usr/bin/smptest SMPTEST_DESKTOP_ENTRY=/usr/share/applications/org.smptest.SMPTest.desktop \\
    xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/tst_realwindow || status=\$?
apt-get remove -y -q smptest
exit \$status
CHECK
    set -- "$@" "sh /src/host-package/check.sh"
fi

# What the steps install, with the network: the Wine test packages only
# where the release has them.
# shellcheck disable=SC2016 # make expands them
packages='$(PACKAGE_TOOLS) $(WINDOWS_BUILD_PACKAGES)'
[ -z "$wine" ] || packages="$packages \$(WINE_PACKAGES)"
packages="$packages ${ROOT_PACKAGES:-}"
in_namespace bash -c "$chroot_steps" steps host "$root" "$name" "${JOBS:-}" \
    "make deps 'EXTRA_PACKAGES=$packages'"
in_namespace --net bash -c "$chroot_steps" steps own "$root" "$name" "${JOBS:-}" "$@"
echo "$tag: $(printf '%s, ' "$@" | sed 's/, $//') passed on Debian $(cat "$root/etc/debian_version")"
if [ -n "$default_steps" ] && [ -z "$wine" ]; then
    echo "$tag: the Windows tests were skipped: $name has no Wine ($wine_packages); make windows built the program"
fi
