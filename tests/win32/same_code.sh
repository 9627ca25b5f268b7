#!/usr/bin/env bash
# Checks that two builds of a Windows program hold the same machine code: the
# .text sections of LINKED and SHIPPED, byte for byte (stripping removes
# symbols, never code).
#
#   same_code.sh OBJCOPY LINKED.exe SHIPPED.exe
set -euo pipefail
objcopy=$1
linked=$2
shipped=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$objcopy" -O binary --only-section=.text "$linked" "$work/linked.text"
"$objcopy" -O binary --only-section=.text "$shipped" "$work/shipped.text"
if [ ! -s "$work/linked.text" ]; then
    echo "$linked has no .text section"
    exit 1
fi
if ! cmp -s "$work/linked.text" "$work/shipped.text"; then
    echo "the code of $shipped differs from that of $linked"
    exit 1
fi
echo "the same $(stat -c %s "$work/linked.text") bytes of code in both"
