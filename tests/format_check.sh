#!/usr/bin/env bash
# Every source follows the project's .clang-format, and this check reads every
# file `make format` formats (the tracked *.cpp and *.h) when the source is a
# git checkout: a tracked source outside the listed ones fails it.
#
#   format_check.sh SOURCE_DIR CLANG_FORMAT FILE...
set -uo pipefail
source_dir=$1
clang_format=$2
shift 2
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    missing=$(comm -23 <(git -C "$source_dir" ls-files '*.cpp' '*.h' | sort) \
        <(for file in "$@"; do echo "${file#"$source_dir"/}"; done | sort))
    if [ -n "$missing" ]; then
        echo "FAILED: make format formats these, the format check does not read them:" >&2
        echo "$missing" >&2
        exit 1
    fi
fi
"$clang_format" --dry-run -Werror "$@"
