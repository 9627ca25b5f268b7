# The compiler and linker flags a Debian package build passes, with every
# hardening feature (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all),
# as the starting flags of a native build: the preset toolchain-hardening
# builds with them to check that the measured loops stay as written under a
# packager's flags. Needs dpkg-dev.
set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND dpkg-buildflags --get ${kind}
                    OUTPUT_VARIABLE SMP_DPKG_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "smptest: dpkg-buildflags --get ${kind} failed; install dpkg-dev")
    endif()
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${SMP_DPKG_CPPFLAGS} ${SMP_DPKG_CXXFLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${SMP_DPKG_LDFLAGS}")
