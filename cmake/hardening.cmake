# The hardening of both systems' programs (CMake option SMP_HARDEN, on by
# default). Included by the top-level CMakeLists.txt after cmake/compiler.cmake
# (it reads SMP_SANITIZE). The measured loops are not changed by any of these:
# an x86-64 kernel gains an endbr64 at its entry, an AArch64 one a bti c.
option(SMP_HARDEN "Build with the hardening flags Debian builds its packages with" ON)
if(NOT SMP_HARDEN)
    return()
endif()

# Both systems: the stack protector, format checks, and fortified C library
# calls (which need an optimised build) unless the user's flags choose a level
# already; the sanitizers do their own checking of these calls.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT SMP_SANITIZE AND NOT "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

if(WIN32)
    # Windows (cmake/x86_64-w64-mingw32.cmake). A PE program has no
    # position-independent executable, RELRO or -z now, and -fcf-protection
    # (CET's endbr64) does nothing on Windows; its counterparts are the PE
    # header's flags: ASLR (--dynamicbase, with relocations kept), 64-bit
    # high-entropy ASLR, and a non-executable stack and heap (--nxcompat). The
    # stack protector and the fortified calls come from mingw-w64 (its headers'
    # _FORTIFY_SOURCE) and GCC's libssp, linked in statically.
    add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
    link_libraries(ssp)
else()
    # Linux, as Debian builds its packages with dpkg-buildflags' hardening=+all:
    # a position-independent executable, stack clash protection, control-flow
    # protection, read-only relocations bound at start.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_compile_options(-fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        add_compile_options(-fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        add_compile_options(-mbranch-protection=standard)
    endif()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
