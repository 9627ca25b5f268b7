# The hardening of both systems' programs (CMake option SMP_HARDEN, on by
# default). Included by the top-level CMakeLists.txt after cmake/compiler.cmake
# (it reads SMP_SANITIZE). The measured loops are not changed by any of these:
# an x86-64 kernel gains an endbr64 at its entry, an AArch64 one a bti c.
option(SMP_HARDEN "Build with the hardening flags Debian builds its packages with" ON)
if(NOT SMP_HARDEN)
    return()
endif()

# The flags of each hardening feature, as Debian 13's dpkg-buildflags gives
# them with hardening=+all: "feature kind flags...", kind being where
# dpkg-buildflags puts them (CPPFLAGS, CXXFLAGS or LDFLAGS). Both systems:
# the stack protector, format checks, fortified C library calls; Linux
# besides: read-only relocations bound at start, stack clash protection and
# control-flow protection. (Linux's position-independent executable is
# CMake's own, below.)
set(SMP_HARDENING_TABLE
    "stackprotectorstrong CXXFLAGS -fstack-protector-strong"
    "format CXXFLAGS -Wformat -Werror=format-security"
    "fortify CPPFLAGS -D_FORTIFY_SOURCE=2")
if(NOT WIN32)
    list(APPEND SMP_HARDENING_TABLE
        "relro LDFLAGS -Wl,-z,relro"
        "bindnow LDFLAGS -Wl,-z,now"
        "stackclash CXXFLAGS -fstack-clash-protection")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        list(APPEND SMP_HARDENING_TABLE "branch CXXFLAGS -fcf-protection")
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        list(APPEND SMP_HARDENING_TABLE "branch CXXFLAGS -mbranch-protection=standard")
    endif()
endif()

# A native Linux build takes them from this machine's dpkg-buildflags: what
# hardening=+all adds to hardening=-all (not the build type's -O2 -g, nor the
# reproducible builds' flags, which cmake/release.cmake sets), and from the
# table only the features that dpkg-buildflags does not know (Debian 12's
# knows neither stack clash nor branch protection). A cross build, the
# Windows build or a machine without dpkg-dev takes the whole table.
set(SMP_HARDENING_CPPFLAGS)
set(SMP_HARDENING_CXXFLAGS)
set(SMP_HARDENING_LDFLAGS)
set(SMP_DPKG_FEATURES)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/dpkg-buildflags.cmake)
    smp_dpkg_buildflags(SMP_DPKG_ON hardening=+all)
    smp_dpkg_buildflags(SMP_DPKG_OFF hardening=-all)
    if(SMP_DPKG_ON_FOUND AND SMP_DPKG_OFF_FOUND)
        execute_process(COMMAND ${SMP_DPKG_BUILDFLAGS} --query-features hardening
                        OUTPUT_VARIABLE features RESULT_VARIABLE status)
        if(status EQUAL 0)
            string(REGEX MATCHALL "Feature: [a-z]+" features "${features}")
            list(TRANSFORM features REPLACE "^Feature: " "")
            set(SMP_DPKG_FEATURES ${features})
            foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
                set(SMP_HARDENING_${kind} ${SMP_DPKG_ON_${kind}})
                if(SMP_DPKG_OFF_${kind})
                    list(REMOVE_ITEM SMP_HARDENING_${kind} ${SMP_DPKG_OFF_${kind}})
                endif()
            endforeach()
        endif()
    endif()
endif()
foreach(row IN LISTS SMP_HARDENING_TABLE)
    separate_arguments(row UNIX_COMMAND "${row}")
    list(POP_FRONT row feature kind)
    if(NOT feature IN_LIST SMP_DPKG_FEATURES)
        list(APPEND SMP_HARDENING_${kind} ${row})
    endif()
endforeach()
set(source "the table")
if(SMP_DPKG_FEATURES)
    set(source "dpkg-buildflags, and the table for what it does not know")
endif()
string(JOIN " " flags ${SMP_HARDENING_CPPFLAGS} ${SMP_HARDENING_CXXFLAGS} ${SMP_HARDENING_LDFLAGS})
message(STATUS "Hardening (${source}): ${flags}")

add_compile_options(${SMP_HARDENING_CXXFLAGS})
add_link_options(${SMP_HARDENING_LDFLAGS})
# The fortified calls need an optimised build; they are left out when the
# user's flags choose a level already, and under the sanitizers, which do
# their own checking of these calls.
set(SMP_FORTIFY ON)
if(SMP_SANITIZE OR "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    set(SMP_FORTIFY OFF)
endif()
foreach(flag IN LISTS SMP_HARDENING_CPPFLAGS)
    set(wanted 1)
    if(flag MATCHES "_FORTIFY_SOURCE")
        if(NOT SMP_FORTIFY)
            continue()
        endif()
        set(wanted "$<NOT:$<CONFIG:Debug>>")
    endif()
    if(flag MATCHES "^-D(.+)")
        add_compile_definitions($<${wanted}:${CMAKE_MATCH_1}>)
    else()
        add_compile_options($<${wanted}:${flag}>)
    endif()
endforeach()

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
    # Linux: a position-independent executable, as Debian's compiler makes by
    # default, here also for another compiler.
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
