# The part every cross build for another Debian architecture on a Debian
# x86-64 machine shares; the architecture's toolchain file sets
# CMAKE_SYSTEM_PROCESSOR, SMP_TARGET_TRIPLET and SMP_QEMU (the qemu-user
# program of that processor) and includes this. Qt is Debian's multiarch Qt of
# that architecture (qt6-base-dev:ARCH, which uses the host's moc, rcc and
# uic), the compiler Debian's g++-TRIPLET. ctest runs every test program under
# qemu-user; multiarch puts the architecture's libraries where the emulator
# finds them without -L.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${SMP_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SMP_TARGET_TRIPLET}-g++)

find_program(SMP_QEMU_PROGRAM ${SMP_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SMP_QEMU_PROGRAM})

# Libraries and CMake packages come from the architecture's multiarch folders
# (/usr/lib/TRIPLET), programs such as moc and objdump from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${SMP_TARGET_TRIPLET})

# pkg-config (which Qt's CMake files use for a few system libraries) reads the
# architecture's folders only, so no x86-64 library is picked up.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${SMP_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
