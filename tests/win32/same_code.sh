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
# --dump-section, which GNU objcopy and llvm-objcopy (Arm64 PE files, where
# its -O binary stops) both read the same way; the copy it writes is not used.
"$objcopy" --dump-section .text="$work/linked.text" "$linked" "$work/copy"
"$objcopy" --dump-section .text="$work/shipped.text" "$shipped" "$work/copy"
if [ ! -s "$work/linked.text" ]; then
    echo "$linked has no .text section"
    exit 1
fi
if ! cmp -s "$work/linked.text" "$work/shipped.text"; then
    echo "the code of $shipped differs from that of $linked"
    exit 1
fi
echo "the same $(stat -c %s "$work/linked.text") bytes of code in both"
