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
# The root is made, entered and removed by scripts/debian-root.sh. JOBS, when set, is handed to the makes inside; ROOT_PACKAGES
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
NAME="test-debian-$release"
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

make_root "$release" amd64 make,ca-certificates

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
with_archives in_namespace bash -c "$chroot_steps" steps host "$root" \
    "make deps 'EXTRA_PACKAGES=$packages'"
in_namespace --net bash -c "$chroot_steps" steps own "$root" "$@"
echo "$NAME: $(printf '%s, ' "$@" | sed 's/, $//') passed on Debian $(cat "$root/etc/debian_version")"
if [ -n "$default_steps" ] && [ -z "$wine" ]; then
    echo "$NAME: the Windows tests were skipped: $name has no Wine ($wine_packages); make windows built the program"
fi
