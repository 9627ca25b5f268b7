# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE, set in
# cmake/release.cmake): a cross-built package's architecture for the Debian
# tools cpack runs, so that dpkg-shlibdeps reads the program with that
# architecture's objdump and looks for its libraries among that
# architecture's.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
