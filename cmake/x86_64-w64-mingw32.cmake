# Cross build for 64-bit Windows on a Debian x86-64 machine with mingw-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, whose std::thread and
# std::mutex work; winpthread is linked in statically). ctest runs each
# Windows test program under Wine through scripts/wine-run.sh, inside the
# session scripts/wine-session.sh sets up (a private prefix and X server).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SMP_TARGET_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SMP_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SMP_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SMP_TARGET_TRIPLET}-windres)

# Headers and libraries come from the mingw-w64 root only, so no Linux header
# or library is ever picked up; programs (rsvg-convert, icotool, makensis,
# objdump) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SMP_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the program runs with no DLL beside it, importing only
# what every Windows has (KERNEL32, USER32, GDI32, COMCTL32, msvcrt ...).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(SMP_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SMP_SOURCE_ROOT}/scripts/wine-run.sh)
