# Cross build for RISC-V 64 Linux (Debian riscv64, RV64GC) on a Debian x86-64
# machine, with g++-riscv64-linux-gnu and, in a Debian 13 root (the first
# release with Qt for riscv64, scripts/test-riscv64.sh), qt6-base-dev:riscv64;
# tests under qemu-riscv64 (cmake/debian-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(SMP_TARGET_TRIPLET riscv64-linux-gnu)
set(SMP_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
