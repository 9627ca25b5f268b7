# The Debian mirror this machine's apt reads a release from, whichever way
# its sources are written (one-line or deb822, any host): a source line a
# script adds for that release (its backports, its deb-src) names the same
# mirror. Sourced, not run:
#
#   source scripts/debian-mirror.sh
#   mirror=$(debian_mirror bookworm)   # empty when apt reads no such release
# shellcheck shell=bash

debian_mirror() {
    # shellcheck disable=SC2016 # apt fills in the $(...) fields
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
        awk -v release="$1" '$2 == release { print $1; exit }'
}
