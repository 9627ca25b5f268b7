#!/usr/bin/env bash
# Gives every file and folder under the folders named the same time and plain
# modes, whoever made them with whatever umask, before they go into an archive
# (the Windows zip and installer, the Debian package):
#
#   scripts/normalise-tree.sh SOURCE_DATE_EPOCH FOLDER ...
#
# Times: SOURCE_DATE_EPOCH, links included. Modes: folders and files that
# their owner may run 0755, other files 0644.
set -euo pipefail
epoch=$1
shift
for folder in "$@"; do
    find "$folder" -type d -exec chmod 0755 {} +
    find "$folder" -type f -perm -u+x -exec chmod 0755 {} +
    find "$folder" -type f ! -perm -u+x -exec chmod 0644 {} +
    find "$folder" -exec touch -h -d "@$epoch" {} +
done
