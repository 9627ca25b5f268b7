# shellcheck shell=bash
# Sourced by scripts/wine-session.sh and scripts/wine-run.sh: where Debian's
# Wine packages put Wine's programs. Besides the PATH, Debian 12 and 13 keep
# wine64 and wineserver in /usr/lib/wine/; later releases keep wine and
# wineserver in the multiarch folder (/usr/lib/x86_64-linux-gnu/wine/), the
# machine's own architecture's first.
wine_folders=(/usr/lib/wine "/usr/lib/$(uname -m)-linux-gnu/wine" /usr/lib/*-linux-gnu*/wine)

# Prints the path of the first of the programs named that is found: each name
# on the PATH, then in each of those folders.
find_wine_program() {
    local name folder
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        for folder in "${wine_folders[@]}"; do
            if [ -x "$folder/$name" ] && [ ! -d "$folder/$name" ]; then
                echo "$folder/$name"
                return 0
            fi
        done
    done
    return 1
}
