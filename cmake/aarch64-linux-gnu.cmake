# Cross build for 64-bit Arm Linux (Debian arm64) on a Debian x86-64 machine,
# with g++-aarch64-linux-gnu and qt6-base-dev:arm64; tests under qemu-aarch64
# (cmake/debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SMP_TARGET_TRIPLET aarch64-linux-gnu)
set(SMP_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
