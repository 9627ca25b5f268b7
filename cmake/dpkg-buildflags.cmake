# Debian's package-build flags, as dpkg-buildflags (dpkg-dev) gives them.
#
# smp_dpkg_buildflags(<prefix> <options>) sets <prefix>_CPPFLAGS,
# <prefix>_CXXFLAGS and <prefix>_LDFLAGS to what dpkg-buildflags --get gives
# with DEB_BUILD_MAINT_OPTIONS=<options>, each as a list, and <prefix>_FOUND
# to whether all three came; cmake/hardening.cmake takes the hardening from
# them.
#
# Read as a toolchain file (the preset toolchain-hardening), it makes the
# flags of a Debian package build with every hardening feature
# (hardening=+all) the starting flags of a native build, to check that the
# measured loops stay as written under a packager's flags; it needs dpkg-dev.
function(smp_dpkg_buildflags prefix options)
    find_program(SMP_DPKG_BUILDFLAGS dpkg-buildflags)
    set(${prefix}_FOUND FALSE PARENT_SCOPE)
    if(NOT SMP_DPKG_BUILDFLAGS)
        return()
    endif()
    foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${options}
                                ${SMP_DPKG_BUILDFLAGS} --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            return()
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        set(${prefix}_${kind} "${flags}" PARENT_SCOPE)
    endforeach()
    set(${prefix}_FOUND TRUE PARENT_SCOPE)
endfunction()

if(CMAKE_TOOLCHAIN_FILE)
    file(REAL_PATH "${CMAKE_TOOLCHAIN_FILE}" toolchain)
    file(REAL_PATH "${CMAKE_CURRENT_LIST_FILE}" this_file)
    if(toolchain STREQUAL this_file)
        smp_dpkg_buildflags(SMP_DPKG hardening=+all)
        if(NOT SMP_DPKG_FOUND)
            message(FATAL_ERROR "smptest: dpkg-buildflags gave no flags; install dpkg-dev")
        endif()
        list(JOIN SMP_DPKG_CPPFLAGS " " cppflags)
        list(JOIN SMP_DPKG_CXXFLAGS " " cxxflags)
        list(JOIN SMP_DPKG_LDFLAGS " " ldflags)
        set(CMAKE_CXX_FLAGS_INIT "${cppflags} ${cxxflags}")
        set(CMAKE_EXE_LINKER_FLAGS_INIT "${ldflags}")
    endif()
endif()
