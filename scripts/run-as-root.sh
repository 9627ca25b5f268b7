# Runs a command as root: directly when the script already is root, else
# through sudo; with neither it says, after the caller's ROOT_FOR (what needs
# root), which command to run as root, and stops. Sourced, not run:
#
#   ROOT_FOR="The armhf build"
#   source scripts/run-as-root.sh
#   run_as_root apt-get update
# shellcheck shell=bash

run_as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "${ROOT_FOR:-This step} needs root to install packages; run as root: $*" >&2
        exit 1
    fi
}
