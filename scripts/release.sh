#!/usr/bin/env bash
# make release: every download of the checked-out commit, built from nothing
# in build/release/ and put in release/:
#
#   smptest_VERSION_amd64.deb, smptest_VERSION_arm64.deb   Debian packages
#   smptest_VERSION_armhf.deb                               (32-bit Arm, ARMv7-A)
#   smptest_VERSION_riscv64.deb                             (RISC-V 64, Debian 13)
#   smptest-VERSION-setup.exe, smptest-VERSION-win64.zip    Windows
#   smptest-VERSION-winarm64.zip                            Windows on Arm
#   smptest-VERSION.tar.gz                                  the source (git archive)
#   SHA256SUMS                                              sha256sum -c SHA256SUMS
#
# The same commit gives the same bytes in any folder, at any time, with any
# umask, time zone or locale (docs/releases.md): every time stamp is the last
# commit's (SOURCE_DATE_EPOCH), and the build runs with the umask 022, the
# time zone UTC, the C locale and none of the caller's compiler flags.
#
# In an unpacked source tarball (no git) it builds the six packages the same
# way and writes their sums; the tarball itself is the one it was unpacked from.
#
# The riscv64 package is built in a Debian 13 root (Qt for riscv64 is in no
# older Debian), unpacked afresh from the tarball in build/roots (made with
# mmdebstrap when there is none) and removed again (scripts/release-riscv64.sh),
# or in the one SMP_RISCV64_ROOT names; so the release needs root.
#
# Environment: JOBS (parallel jobs, default: the processors), RELEASE_DIR
# (default release), RELEASE_BUILD (default build/release). The packages it
# needs are installed by `make release`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/${RELEASE_DIR:-release}
work=$root/${RELEASE_BUILD:-build/release}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

umask 022
export TZ=UTC LC_ALL=C.UTF-8
unset LANG LANGUAGE CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS DEB_BUILD_OPTIONS \
    DEB_HOST_ARCH CMAKE_GENERATOR CMAKE_BUILD_PARALLEL_LEVEL CMAKE_TOOLCHAIN_FILE

# configure NAME [cmake options]: a fresh build folder $work/NAME, of the
# preset of that name (CMakePresets.json; amd64 is the preset default).
# Packing (cpack) installs without building everything first: only the
# program and what a package holds are built.
configure() {
    local name=$1 preset=$1
    shift
    [ "$name" != amd64 ] || preset=default
    cmake -S "$root" --preset "$preset" -B "$work/$name" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" \
        >"$work/$name.configure.log" ||
        { cat "$work/$name.configure.log" >&2; exit 1; }
}

# deb NAME: the program built and packed by CPack; the package into $out.
deb() {
    local name=$1
    cmake --build "$work/$name" -j "$jobs" --target smptest
    (cd "$work/$name" && cpack -G DEB -B "$work/$name/package" >"$work/$name.cpack.log") ||
        { cat "$work/$name.cpack.log" >&2; exit 1; }
    cp "$work/$name/package"/smptest_*.deb "$out"/
}

# release.sh --package NAME: only that package, into $out as it is, with the
# caller's SOURCE_DATE_EPOCH: the riscv64 package's half that runs in the
# Debian 13 root (scripts/release-riscv64.sh).
if [ "${1:-}" = --package ]; then
    if [ -z "${2:-}" ] || ! [[ "${SOURCE_DATE_EPOCH:-}" =~ ^[0-9]+$ ]]; then
        echo "release: --package NAME needs SOURCE_DATE_EPOCH from its caller" >&2
        exit 1
    fi
    rm -rf "${work:?}/$2"
    mkdir -p "$work" "$out"
    configure "$2"
    deb "$2"
    exit 0
fi

# Said at once, not after the other packages are built.
[ -n "${SMP_RISCV64_ROOT:-}" ] || [ "$(id -u)" = 0 ] || {
    echo "release: the riscv64 package is built in a Debian 13 root that only root can make (mmdebstrap, chroot, mounts): run make release as root" >&2
    exit 1
}

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
    [ "$(git -C "$root" rev-parse --show-toplevel)" = "$root" ]; then
    from_git=yes
    if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
        echo "release: the work tree has changes that are not committed; a release is made of a commit:" >&2
        git -C "$root" status --short --untracked-files=no >&2
        echo "release: the downloads must be those of the commit they are named after, so commit these changes or put them aside (git stash, or git checkout -- FILE for a picture that make screenshot UPDATE_PICTURES=1 rewrote), then run make release again" >&2
        exit 1
    fi
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
else
    from_git=no
    SOURCE_DATE_EPOCH=$(head -n 1 cmake/source-date-epoch)
fi
if ! [[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]]; then
    echo "release: no commit time (git log, or cmake/source-date-epoch in a tarball): '$SOURCE_DATE_EPOCH'" >&2
    exit 1
fi
export SOURCE_DATE_EPOCH
echo "release: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"

rm -rf "$work" "$out"
mkdir -p "$work" "$out"

echo "== amd64 package"
configure amd64
deb amd64

echo "== arm64 package"
configure arm64
deb arm64

echo "== armhf package"
configure armhf
deb armhf

echo "== riscv64 package, in a Debian 13 root"
JOBS=$jobs bash "$root/scripts/release-riscv64.sh" "$root"

# The Arm64 program first: the installer carries it beside the x86-64 one.
echo "== Windows on Arm zip"
configure windows-arm64
cmake --build "$work/windows-arm64" -j "$jobs" --target smp_zip
cp "$work/windows-arm64"/smptest-*-winarm64.zip "$out"/

echo "== Windows installer and zip"
configure windows -DSMP_WINDOWS_ARM64_PROGRAM="$work/windows-arm64/smptest.exe"
cmake --build "$work/windows" -j "$jobs" --target smp_installer smp_zip
cp "$work/windows"/smptest-*-setup.exe "$work/windows"/smptest-*-win64.zip "$out"/

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/amd64/CPackConfig.cmake")
[ -n "$version" ] || { echo "release: no version in $work/amd64/CPackConfig.cmake" >&2; exit 1; }
if [ "$from_git" = yes ]; then
    echo "== source tarball"
    git -C "$root" archive --format=tar.gz --prefix="smptest-$version/" \
        -o "$out/smptest-$version.tar.gz" HEAD
fi

expected=("smptest_${version}_amd64.deb" "smptest_${version}_arm64.deb" "smptest_${version}_armhf.deb"
          "smptest_${version}_riscv64.deb"
          "smptest-$version-setup.exe" "smptest-$version-win64.zip"
          "smptest-$version-winarm64.zip")
[ "$from_git" = yes ] && expected+=("smptest-$version.tar.gz")
for file in "${expected[@]}"; do
    [ -f "$out/$file" ] || { echo "release: $file was not made; release/ has: $(ls "$out")" >&2; exit 1; }
done
[ "$(find "$out" -mindepth 1 | wc -l)" -eq "${#expected[@]}" ] ||
    { echo "release: release/ has other files than ${expected[*]}: $(ls "$out")" >&2; exit 1; }
mapfile -t sorted < <(printf '%s\n' "${expected[@]}" | sort)
(cd "$out" && sha256sum "${sorted[@]}" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
echo "== release/ (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
(cd "$out" && ls -l && cat SHA256SUMS)
