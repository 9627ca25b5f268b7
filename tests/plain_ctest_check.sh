#!/usr/bin/env bash
# A plain ctest changes nothing outside its build folder: the package test,
# run as a plain `ctest` runs it (no preset, so SMP_PACKAGE_TEST unset), skips
# before it builds, installs or removes anything, and dpkg's log, its status
# file and the state of a package named smptest stay as they were.
#
#   plain_ctest_check.sh CTEST TESTS_BUILD_DIR
#
# The ctest started here runs in the tests/ folder of the build, so it writes
# its own log (tests/Testing/), not that of the ctest running this check.
set -uo pipefail
ctest=$1
dir=$2

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
machine_state() {
    sha256sum /var/log/dpkg.log 2>/dev/null
    stat -c '%n %s %Y' /var/lib/dpkg/status 2>/dev/null
    dpkg-query -W -f='smptest ${Status}\n' smptest 2>/dev/null
    true
}
before=$(machine_state)
output=$(cd "$dir" && env -u SMP_PACKAGE_TEST "$ctest" -R '^package$' -V 2>&1)
status=$?
after=$(machine_state)
echo "$output" | grep -E 'SKIPPED|Skipped|tests passed|Passed|Failed' | sed 's/^/   /'
[ "$status" = 0 ] || fail "plain ctest -R package ended with status $status: $output"
grep -q 'package .*Skipped' <<<"$output" || fail "the package test did not skip under a plain ctest: $output"
grep -q 'SKIPPED: it installs and removes a package' <<<"$output" ||
    fail "the package test skipped for another reason than not being asked: $output"
[ "$before" = "$after" ] || fail "a plain ctest changed dpkg's log or status: before
$before
after
$after"
echo "a plain ctest skipped the package test; /var/log/dpkg.log and dpkg's status are unchanged"
