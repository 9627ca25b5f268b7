# What a release needs (make release, docs/releases.md).
#
# Reproducible builds: the same commit gives the same bytes whoever builds it,
# in whatever folder, at whatever time, with whatever umask, time zone and
# locale (docs/releases.md says what each tool needed).
#
# SMP_SOURCE_DATE_EPOCH is the time every generated file and archive entry
# carries, in seconds since 1970: SOURCE_DATE_EPOCH from the environment if
# set, else the time of the last commit, read from cmake/source-date-epoch in a
# source tarball (git archive writes it there) or from git in a clone.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(SMP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/source-date-epoch SMP_SOURCE_DATE_EPOCH LIMIT_COUNT 1)
    if(NOT SMP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                        OUTPUT_VARIABLE SMP_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                        ERROR_QUIET)
    endif()
    if(NOT SMP_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        # Neither a tarball nor a clone: a fixed time, the same for everyone.
        set(SMP_SOURCE_DATE_EPOCH 0)
    endif()
endif()

# No folder of the build machine in the program: source and build folders are
# written as "." wherever the compiler would write them (__FILE__, debug
# information). The build folder is named last, so that it wins where it lies
# inside the source folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# A PE program's header holds a link time unless told not to.
if(WIN32)
    add_link_options(LINKER:--no-insert-timestamp)
endif()

# Files staged for an archive (the zip, the installer, the Debian package)
# get the same time and modes whoever built them: a helper for custom
# commands, `${SMP_NORMALISE} FOLDER` (scripts/normalise-tree.sh).
set(SMP_NORMALISE bash ${PROJECT_SOURCE_DIR}/scripts/normalise-tree.sh ${SMP_SOURCE_DATE_EPOCH})

# The Debian package (CPack, set up in the top-level CMakeLists.txt):
# - its staged files normalised before they are packed (cmake/release-staging.cmake);
# - a cross build's package for the architecture it was built for, not the
#   build machine's, with its dependencies found by dpkg-shlibdeps among that
#   architecture's libraries (DEB_HOST_ARCH makes it read them with that
#   architecture's objdump, cmake/release-cpack.cmake sets it for cpack).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release-staging.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/release-cpack.cmake)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(armv7.*|armhf|arm)$")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "riscv64")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE riscv64)
    else()
        message(WARNING "smptest: no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
                        "the package would be named for the build machine's")
    endif()
endif()
# Read by cpack (CPackConfig.cmake), for the pre-build script.
set(CPACK_SMP_NORMALISE "${SMP_NORMALISE}")
