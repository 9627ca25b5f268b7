# Cross build for 32-bit Arm Linux (Debian armhf: ARMv7-A, hard float) on a
# Debian x86-64 machine, with g++-arm-linux-gnueabihf and qt6-base-dev:armhf;
# tests under qemu-arm (cmake/debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SMP_TARGET_TRIPLET arm-linux-gnueabihf)
set(SMP_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi") # the note that GCC 7.1 changed how some arguments are passed, for every std::vector iterator
