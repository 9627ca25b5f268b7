#!/usr/bin/env bash
# make test-reproducible: the committed HEAD released twice, and the release
# rebuilt from its own source tarball, and all of it compared byte for byte.
#
#   1. `make release` in a clone at build/reproducible/one/smptest, with the
#      umask 022, the time zone UTC and the C locale;
#   2. `make release` in a second clone at another path, a folder deeper and
#      with another name, started later, with the umask 077, a time zone
#      5:45 ahead of UTC, a German locale and one job in place of two;
#   3. `make release` in the source tarball of run 1, unpacked at a third
#      path (its packages are compared; it makes no tarball of its own),
#      beside run 2.
#
# Nothing is shared between the runs but the installed Debian packages, the
# Windows on Arm run time built from their sources
# (scripts/windows-arm64-toolchain.sh, cached outside the tree) and the Debian
# 13 root the riscv64 package is built in, unpacked once here for all three
# from its tarball (riscv64_root, scripts/debian-root.sh: made first when
# there is none), mounted read-only into each run and removed at the end:
# each clone builds in folders of its own from nothing. A file that differs
# is shown by diffoscope (its first lines). Exit status 0 when everything
# agrees. Needs root.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
project=$PWD
base=$project/build/reproducible
commit=$(git rev-parse HEAD)
# When the test ends, scripts/debian-root.sh prints its time, the root's included.
NAME=test-reproducible
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh
riscv64_root
export SMP_RISCV64_ROOT=$root

rm -rf "$base"
mkdir -p "$base"
one=$base/one/smptest
two=$base/second/run/of/the/release/smptest-clone
three=$base/third-from-tarball

clone() {
    git clone -q --no-checkout --no-hardlinks "$project" "$1" &&
        git -C "$1" checkout -q --detach "$commit"
}

# release NAME FOLDER: `make release` there, with the environment after it.
release() {
    local name=$1 folder=$2
    shift 2
    local begun=$SECONDS
    echo "== run $name: $folder ($*)"
    if ! env "$@" make -C "$folder" --no-print-directory release >"$base/$name.log" 2>&1; then
        tail -n 40 "$base/$name.log"
        echo "FAILED: make release, run $name (log: $base/$name.log)"
        exit 1
    fi
    echo "   run $name: $((SECONDS - begun)) s"
}

# Runs two and three go side by side, after run one (three builds its
# tarball): run two's one job leaves a processor to run three. Each is a
# process group of its own (job control), which the test's end stops
# (end_runs, from scripts/debian-root.sh's finish) before the root goes.
runs=()
end_runs() {
    local pid
    for pid in "${runs[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    wait
}

clone "$one" || exit 1
(umask 022 && release one "$one" TZ=UTC LC_ALL=C.UTF-8 JOBS=2) || exit 1
clone "$two" || exit 1
version_tarball=$(find "$one/release" -name 'smptest-*.tar.gz' | head -n 1)
[ -n "$version_tarball" ] || { echo "FAILED: run one made no source tarball"; exit 1; }
mkdir -p "$three"
tar -xzf "$version_tarball" -C "$three" || { echo "FAILED: the source tarball does not unpack"; exit 1; }
source_tree=$(ls -d "$three"/smptest-*/)

set -m
(umask 077 && release two "$two" TZ=NPT-5:45 LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 JOBS=1) </dev/null &
runs+=($!)
(umask 002 && release three "${source_tree%/}" TZ=America/St_Johns LC_ALL=C JOBS=2) </dev/null &
runs+=($!)
set +m
failed=0
for pid in "${runs[@]}"; do
    wait "$pid" || failed=1
done
runs=()
[ "$failed" = 0 ] || exit 1

differ=0
# compare A B: the two files agree, or diffoscope says how they differ.
compare() {
    if cmp -s "$1" "$2"; then
        echo "   same: $(basename "$1")"
        return
    fi
    differ=$((differ + 1))
    echo "DIFFERS: $(basename "$1"): $1 and $2"
    if command -v diffoscope >/dev/null; then
        diffoscope --no-progress --text - "$1" "$2" 2>&1 | head -n 60
    fi
}

echo "== the clones' releases, one against two"
files_one=$(cd "$one/release" && ls)
files_two=$(cd "$two/release" && ls)
if [ "$files_one" != "$files_two" ]; then
    echo "DIFFERS: the file lists: $(tr '\n' ' ' <<<"$files_one")against $(tr '\n' ' ' <<<"$files_two")"
    differ=$((differ + 1))
fi
for file in $files_one; do
    [ -f "$two/release/$file" ] && compare "$one/release/$file" "$two/release/$file"
done
(cd "$one/release" && sha256sum --quiet -c SHA256SUMS) || { echo "FAILED: sha256sum -c in run one"; differ=$((differ + 1)); }
for file in $files_one; do
    case "$file" in
    *.deb | *.exe | *.zip) ;;
    *) continue ;;
    esac
    echo "== from the tarball: $file"
    if [ -f "$source_tree/release/$file" ]; then
        compare "$one/release/$file" "$source_tree/release/$file"
    else
        echo "DIFFERS: the build from the tarball made no $file"
        differ=$((differ + 1))
    fi
done
# The tarball's build checks against the published sums, as a user would.
(cd "$source_tree/release" && cp "$one/release/SHA256SUMS" published.SHA256SUMS &&
    sha256sum --quiet -c --ignore-missing published.SHA256SUMS) ||
    { echo "FAILED: the tarball's build does not pass the published SHA256SUMS"; differ=$((differ + 1)); }

if [ "$differ" -gt 0 ]; then
    echo "test-reproducible: $differ differences"
    exit 1
fi
rm -rf "$base"
echo "test-reproducible: both clones and the tarball give the same bytes ($commit)"
