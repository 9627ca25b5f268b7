#!/usr/bin/env bash
# The README's test command, the package test and the Windows suite on a
# fresh Debian 13 (trixie), as a new user of that release meets them: a root
# made with mmdebstrap from the Debian mirror this machine's apt uses, the
# committed tree copied in, `make test`, `make package-test` and
# `make test-windows` run inside (they share the build folder build/; the
# Windows program is built there with Debian 13's mingw-w64 and its tests run
# under its Wine), and the root removed again on every way out
# (scripts/debian-root.sh). Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

NAME=test-debian13
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

make_root trixie amd64 make,ca-certificates

# What make test, make package-test and make test-windows install, with the
# network.
in_namespace bash -c "$chroot_steps" steps host "$root" \
    "make deps 'EXTRA_PACKAGES=\$(PACKAGE_TOOLS) \$(WINDOWS_PACKAGES)'"
in_namespace --net bash -c "$chroot_steps" steps own "$root" "make test" "make package-test" \
    "make test-windows"
echo "test-debian13: make test, make package-test and make test-windows passed on Debian $(cat "$root/etc/debian_version")"
