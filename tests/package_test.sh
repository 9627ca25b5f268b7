#!/usr/bin/env bash
# The Debian package as a user meets it: built from the build folder, checked
# by lintian, installed with apt-get, its menu entry, icon and metainfo found
# where desktops and software centres look and passed by their validators,
# the installed program started on a private X server, and everything removed
# again with apt-get, leaving nothing of it on disk.
#
#   package_test.sh SOURCE_DIR BUILD_DIR REALWINDOW_TEST APPLICATION_ID VERSION
#
# It installs and removes a package, so it runs only when asked: with
# SMP_PACKAGE_TEST=1 in the environment, which the test preset "package"
# (make package-test) sets; a plain ctest leaves the machine as it is. It needs
# root; it exits 77 (skipped) when not asked, without root or dpkg, and when a
# package named smptest is installed already.
set -euo pipefail
source_dir=$1
build_dir=$2
realwindow=$3
id=$4
version=$5

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ "${SMP_PACKAGE_TEST:-}" = 1 ] ||
    skip "it installs and removes a package on this machine: make package-test (or ctest --preset package) runs it"
[ "$(id -u)" = 0 ] || skip "installing the package needs root (run as root, or skip this test)"
if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
    skip "dpkg or apt-get is missing: not a Debian system"
fi
if dpkg-query -W -f='${Status}' smptest 2>/dev/null | grep -q ' installed$'; then
    skip "a package named smptest is installed on this machine; this test would replace and remove it"
fi
for tool in cpack dpkg-shlibdeps lintian hardening-check desktop-file-validate appstreamcli man xvfb-run; do
    command -v "$tool" >/dev/null || fail "$tool is missing: 'make package-test' installs what this test needs"
done

work=$(mktemp -d)
installed=no
finish() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove -y -q smptest >/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

echo "== build the package"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$work/smptest_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$work")"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The hand-written loops the Description names are this processor's.
case $(dpkg --print-architecture) in
amd64) loops="hand-written x86-64" ;;
arm64) loops="hand-written AArch64" ;;
armhf) loops="hand-written ARMv7-A" ;;
riscv64) loops="hand-written RV64GC" ;;
*) loops="hand-written" ;;
esac
[[ "$(dpkg-deb -f "$deb" Description)" == *"$loops"* ]] || fail "the Description does not say $loops"
# Computed from what the program links: the C library and Qt's widgets at least.
for library in libc6 libqt6widgets6; do
    [[ "$depends" == *"$library "* ]] || fail "Depends names no $library"
done
# One version everywhere: the package, the changelog, the metainfo's release
# and the manual page.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/data/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog is at $changelog_version, the package at $version"
grep -q "<release version=\"$version\"" "$source_dir/data/$id.metainfo.xml" ||
    fail "the metainfo has no release $version"
grep -q "^\.TH SMPTEST 1 .* \"smptest $version\"" "$source_dir/data/smptest.1" ||
    fail "the manual page is not of version $version"

echo "== lintian"
# No error and no warning; the notes below those are shown.
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian" 2>&1 ||
    fail "lintian: $(cat "$work/lintian")"
grep -v '^running with root privileges' "$work/lintian" || true
# Built with Debian's hardening flags: no hardening tag, not even a note.
if grep -q 'hardening-' "$work/lintian"; then
    fail "lintian: $(grep 'hardening-' "$work/lintian")"
fi

echo "== install with apt-get"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
    --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install: $(cat "$work/apt.log")"
dpkg -L smptest >"$work/files"

# Where the application menu, icon themes, software centres and man look.
expected=(
    /usr/bin/smptest
    "/usr/share/applications/$id.desktop"
    "/usr/share/icons/hicolor/scalable/apps/$id.svg"
    "/usr/share/metainfo/$id.metainfo.xml"
    /usr/share/man/man1/smptest.1.gz
    /usr/share/doc/smptest/copyright
    /usr/share/doc/smptest/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# Slim Debian images tell dpkg to leave out manual pages and documentation
# (path-exclude, with path-include taking some back): those are not on disk.
mapfile -t excludes < <(sed -n 's/^path-exclude[= ]*//p' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null)
mapfile -t includes < <(sed -n 's/^path-include[= ]*//p' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null)
left_out() {
    local pattern
    for pattern in "${includes[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob
        [[ $1 == $pattern ]] && return 1
    done
    for pattern in "${excludes[@]}"; do
        # shellcheck disable=SC2053
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}
for path in "${expected[@]}"; do
    grep -qx "$path" "$work/files" || fail "the package does not install $path"
    left_out "$path" && echo "not on disk, as dpkg is told: $path" && continue
    [ -s "$path" ] || fail "$path is missing or empty after the install"
done
[ "$(command -v smptest)" = /usr/bin/smptest ] || fail "smptest on PATH is $(command -v smptest)"
left_out /usr/share/man/man1/smptest.1.gz || man -w smptest >/dev/null 2>&1 ||
    fail "man does not find smptest(1)"

echo "== hardening-check"
hardening-check /usr/bin/smptest >"$work/hardening" || true
cat "$work/hardening"
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" "$work/hardening" || fail "hardening-check: $feature is not yes"
done

echo "== validators"
entry=/usr/share/applications/$id.desktop
output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $output"
[ -z "$output" ] || fail "desktop-file-validate: $output"
echo "desktop-file-validate $entry: no error, no warning"
# AppStream 1.0 warns that no homepage is named: the project has none, and
# that one finding is let through by name (AppStream 0.16 knows no such tag
# and must pass as it is); any other warning or error fails.
metainfo=/usr/share/metainfo/$id.metainfo.xml
if ! output=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    echo "$output"
    grep -q 'url-homepage-missing' <<<"$output" &&
        appstreamcli validate --no-net --override=url-homepage-missing=info "$metainfo" ||
        fail "appstreamcli validate rejects the metainfo"
fi

echo "== the installed program on a private X server"
SMPTEST_PROGRAM=/usr/bin/smptest SMPTEST_DESKTOP_ENTRY=$entry \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$realwindow" ||
    fail "the installed program's window is not as it should be"

echo "== remove with apt-get"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove -y -q smptest \
    >"$work/apt.log" 2>&1 || fail "apt-get remove: $(cat "$work/apt.log")"
installed=no
! dpkg-query -W -f='${Status}' smptest 2>/dev/null | grep -q ' installed$' ||
    fail "smptest is still installed"
# Every file is gone; a folder may stay only while another package owns it.
left=0
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg-query -S "$path" >/dev/null 2>&1 && continue
        echo "left behind: $path/ (no package owns it)" >&2
        left=$((left + 1))
    elif [ -e "$path" ] || [ -L "$path" ]; then
        echo "left behind: $path" >&2
        left=$((left + 1))
    fi
done <"$work/files"
[ "$left" = 0 ] || fail "$left paths of the package are left on disk"
echo "removed: none of the package's $(grep -c . "$work/files") paths is left"
echo "package test passed"
