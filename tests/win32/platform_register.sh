#!/usr/bin/env bash
# On Windows on Arm x18 is the platform's register (it holds the thread's
# TEB in user mode): a function may not use it for anything. This reads the
# measured kernels and the worker's pass loop of the linked program and fails
# when any of their instructions names x18 or w18.
#
#   platform_register.sh OBJDUMP PROGRAM.exe    (llvm-objdump of an Arm64 PE file)
#   platform_register.sh --listing FILE         (a listing as objdump -d -C prints it)
set -euo pipefail
if [ "$1" = --listing ]; then
    listing=$(cat "$2")
else
    listing=$("$1" -d --no-show-raw-insn -C "$2")
fi
# The functions the figures come from: every kernel and the loop that calls it.
kernels='TSMP_AssemblyKernels::|TSMP_CompiledKernels::|TSMP_Kernels::SinePass|TSMP_Worker::Passes'
code=$(awk -v kernels="$kernels" '
    /^[0-9a-f]+ <.*>:$/ { inside = ($0 ~ kernels); if (inside) { print; found++ } ; next }
    inside && NF { print }
    END { if (found < 12) { print "only " found " of the 12 kernel functions found" > "/dev/stderr"; exit 1 } }
' <<<"$listing")
if grep -nE '\b[wx]18\b' <<<"$code"; then
    echo "platform_register: the lines above use x18, the platform's register on Windows on Arm" >&2
    exit 1
fi
echo "platform_register: no kernel uses x18 ($(grep -c '>:$' <<<"$code") functions read)"
