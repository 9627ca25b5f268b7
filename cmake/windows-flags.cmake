# Compiler and linker options of the Windows build (cmake/x86_64-w64-mingw32.cmake),
# included by the top-level CMakeLists.txt in place of the Linux hardening.
#
# A PE program has no position-independent executable, RELRO or -z now, and
# -fcf-protection (CET's endbr64) does nothing on Windows; its counterparts
# are the PE header's flags: ASLR (--dynamicbase, with relocations kept),
# 64-bit high-entropy ASLR, and a non-executable stack and heap (--nxcompat).
# The stack protector and the fortified C library calls come from mingw-w64
# (its headers' _FORTIFY_SOURCE) and GCC's libssp, linked in statically.
# The measured loops are not changed by any of these.
if(SMP_HARDEN)
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    if(NOT SMP_SANITIZE AND NOT "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
        add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    add_link_options(LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
    link_libraries(ssp)
endif()
# Windows 7 is the oldest Windows the program runs on; its headers' API then.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
