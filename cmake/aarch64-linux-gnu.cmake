# Cross build for 64-bit Arm Linux on a Debian x86-64 machine, with Debian's
# multiarch arm64 Qt (qt6-base-dev:arm64, which uses the host's moc, rcc and
# uic) and the cross compiler g++-aarch64-linux-gnu. ctest runs every test
# program under qemu-aarch64; multiarch puts the arm64 libraries where the
# emulator finds them without -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SMP_TARGET_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${SMP_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SMP_TARGET_TRIPLET}-g++)

find_program(SMP_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SMP_QEMU_AARCH64})

# Libraries and CMake packages come from the arm64 multiarch folders
# (/usr/lib/aarch64-linux-gnu), programs such as moc and objdump from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${SMP_TARGET_TRIPLET})

# pkg-config (which Qt's CMake files use for a few system libraries) reads the
# arm64 folders only, so no x86-64 library is picked up.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${SMP_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
