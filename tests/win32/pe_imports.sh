#!/usr/bin/env bash
# Checks that each Windows program runs with no DLL beside it: every DLL its
# import table names is one that every Windows has (the system's own and the
# C run time), none of mingw-w64's (libstdc++, libgcc, libwinpthread).
#
#   pe_imports.sh OBJDUMP program.exe ...
set -euo pipefail
objdump=$1
shift
# The system DLLs a Win32 program of this kind may import.
allowed=(kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll shlwapi.dll
         advapi32.dll ole32.dll oleaut32.dll uxtheme.dll dwmapi.dll version.dll winmm.dll
         msvcrt.dll ucrtbase.dll ntdll.dll bcrypt.dll powrprof.dll shcore.dll)
status=0
for program in "$@"; do
    if ! listing=$("$objdump" -p "$program"); then
        echo "$program: $objdump could not read it"
        status=1
        continue
    fi
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$listing" | tr 'A-Z' 'a-z' | sort -u)
    if [ -z "$dlls" ]; then
        echo "$program: no import table found"
        status=1
        continue
    fi
    echo "$program imports: $(echo $dlls)"
    for dll in $dlls; do
        # A match test of the shell's own: grep -q in a pipeline ends before the
        # list is written, and the writer's SIGPIPE failed the pipeline.
        if [[ " ${allowed[*]} " != *" $dll "* ]]; then
            echo "$program: imports $dll, which Windows does not have"
            status=1
        fi
    done
    # Functions Windows 7 does not have, which the program looks up at run
    # time (GetProcAddress) so that it still starts there: one in the import
    # table would stop the program from loading on Windows 7.
    for function in SetProcessInformation SetThreadInformation GetProcessInformation \
                    GetThreadInformation GetDpiForWindow AdjustWindowRectExForDpi \
                    SystemParametersInfoForDpi; do
        if [[ $'\n'"$(awk '{print $NF}' <<<"$listing")"$'\n' == *$'\n'"$function"$'\n'* ]]; then
            echo "$program: imports $function, which Windows 7 does not have"
            status=1
        fi
    done
    # API sets (api-ms-win-*.dll) would mean a DLL-linked C run time.
    if grep -qi 'api-ms-win' <<<"$dlls"; then
        echo "$program: imports an API set"
        status=1
    fi
done
exit $status
