# Cross build for Windows on Arm (64-bit, Arm64) on a Debian x86-64 machine:
# Debian's clang and lld, targeting aarch64-w64-mingw32, with a run time
# (mingw-w64's headers and CRT, compiler-rt's builtins, libunwind, libc++abi
# and libc++) built from Debian's own source packages by
# scripts/windows-arm64-toolchain.sh into a cache folder outside the source
# tree. Debian has no compiler package for this target. The first configure
# builds that run time (about 1.5 minutes); later ones reuse it while the
# source versions match. ctest runs each Windows test program under arm64
# Wine in an arm64 Debian root, through scripts/wine-arm64-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(SMP_TARGET_TRIPLET aarch64-w64-mingw32)
set(SMP_LLVM_MAJOR 19)
set(SMP_LLVM_BIN /usr/lib/llvm-${SMP_LLVM_MAJOR}/bin)
get_filename_component(SMP_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The run time's folder, once per configure: try_compile projects get it from
# the variable rather than running the script again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SMP_ARM64_RUNTIME)
if(NOT SMP_ARM64_RUNTIME)
    execute_process(
        COMMAND bash ${SMP_SOURCE_ROOT}/scripts/windows-arm64-toolchain.sh --print-root
        OUTPUT_VARIABLE SMP_ARM64_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${SMP_ARM64_RUNTIME}/sysroot")
        message(FATAL_ERROR "smptest: the Windows on Arm run time could not be built "
                            "(scripts/windows-arm64-toolchain.sh, output above)")
    endif()
    set(SMP_ARM64_RUNTIME ${SMP_ARM64_RUNTIME} CACHE PATH
        "The Windows on Arm run time built by scripts/windows-arm64-toolchain.sh" FORCE)
endif()

set(CMAKE_C_COMPILER ${SMP_LLVM_BIN}/clang)
set(CMAKE_CXX_COMPILER ${SMP_LLVM_BIN}/clang++)
set(CMAKE_C_COMPILER_TARGET ${SMP_TARGET_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${SMP_TARGET_TRIPLET})
set(CMAKE_SYSROOT ${SMP_ARM64_RUNTIME}/sysroot)
# The resource folder holds clang's own headers and the builtins library;
# libc++ and libunwind in place of libstdc++ and libgcc; lld links.
set(CMAKE_C_FLAGS_INIT "-resource-dir=${SMP_ARM64_RUNTIME}/resource")
set(CMAKE_CXX_FLAGS_INIT "-resource-dir=${SMP_ARM64_RUNTIME}/resource -stdlib=libc++")
# Everything linked in: the program runs with no DLL beside it, importing only
# what every Windows has (KERNEL32, USER32, GDI32, COMCTL32, msvcrt ...).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -rtlib=compiler-rt -unwindlib=libunwind -static")
# llvm-windres reads the resource script for the target it is told.
set(CMAKE_RC_COMPILER ${SMP_LLVM_BIN}/llvm-windres)
set(CMAKE_RC_FLAGS_INIT "--target=${SMP_TARGET_TRIPLET} -I${CMAKE_SYSROOT}/include")
set(CMAKE_AR ${SMP_LLVM_BIN}/llvm-ar)
set(CMAKE_RANLIB ${SMP_LLVM_BIN}/llvm-ranlib)
# The host's mingw-w64 binutils know no Arm64 PE file: LLVM's tools do. The
# build's find_program() calls for the mingw-w64 tools find these entries.
set(SMP_MINGW_STRIP ${SMP_LLVM_BIN}/llvm-strip CACHE FILEPATH "strip for Arm64 PE files")
set(SMP_MINGW_OBJDUMP ${SMP_LLVM_BIN}/llvm-objdump CACHE FILEPATH "objdump for Arm64 PE files")
set(SMP_MINGW_OBJCOPY ${SMP_LLVM_BIN}/llvm-objcopy CACHE FILEPATH "objcopy for Arm64 PE files")

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${SMP_SOURCE_ROOT}/scripts/wine-arm64-run.sh)
