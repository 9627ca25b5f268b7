# What the build ships. Included by the top-level CMakeLists.txt once the
# programs are defined.
#
#   Linux:   the Debian package (make deb), CPack's DEB generator over the
#            install rules.
#   Windows: the installer (NSIS) and the zip, part of every build of the
#            Windows program (a second or two), around the stripped program
#            win32/CMakeLists.txt makes (SMP_SHIPPED_EXE) and its icon
#            (SMPTEST_ICO).

if(NOT WIN32)
    # Its dependencies are computed by dpkg-shlibdeps from what the program links.
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME smptest)
    set(CPACK_PACKAGE_VENDOR "the smptest authors")
    set(CPACK_PACKAGE_CONTACT "${SMPTEST_MAINTAINER}")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure how well work scales across processor threads")
    # Lines of at most 80 characters, as the package's control file wants them;
    # the hand-written loops are those of the processor the package is for
    # (SMP_ASSEMBLY_PROCESSOR: x86-64, AArch64, ARMv7-A or RV64GC).
    string(CONCAT CPACK_PACKAGE_DESCRIPTION
        "smptest runs 1 to 8 worker threads and shows how well their work scales:\n"
        "one worker alone is calibrated as 100 %, then N run, and the window shows\n"
        "their total rate against that one and the bytes per second they move.\n"
        "The workloads are a loop of sines and five byte-at-a-time passes over a\n"
        "buffer of 128 KB to 4 MB per worker, as hand-written ${SMP_ASSEMBLY_PROCESSOR}\n"
        "assembly loops or as compiled C++ loops: it shows where caches and memory\n"
        "stop scaling.")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
    return()
endif()

# The text files that go with the Windows program, with Windows line ends.
set(SMP_PACKAGE_TEXTS ${CMAKE_BINARY_DIR}/win32)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REPLACE "\n" "\r\n" license "${license}")
file(WRITE ${SMP_PACKAGE_TEXTS}/LICENSE.txt.new "${license}")
configure_file(${SMP_PACKAGE_TEXTS}/LICENSE.txt.new ${SMP_PACKAGE_TEXTS}/LICENSE.txt COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/win32/README.txt.in ${SMP_PACKAGE_TEXTS}/README.txt.lf @ONLY)
file(READ ${SMP_PACKAGE_TEXTS}/README.txt.lf readme)
string(REPLACE "\n" "\r\n" readme "${readme}")
file(WRITE ${SMP_PACKAGE_TEXTS}/README.txt.new "${readme}")
configure_file(${SMP_PACKAGE_TEXTS}/README.txt.new ${SMP_PACKAGE_TEXTS}/README.txt COPYONLY)
# The installer's license page: the license's paragraphs, each on one line,
# so that the page's box wraps them once, to its own width (LICENSE is wrapped
# at 80 columns, which the box would wrap again).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n[ \t]*\n[\n \t]*" "@SMP_PARAGRAPH@" license "${license}")
string(REPLACE "\n" " " license "${license}")
string(REPLACE "@SMP_PARAGRAPH@" "\r\n\r\n" license "${license}")
set(SMP_LICENSE_PAGE ${SMP_PACKAGE_TEXTS}/LICENSE-page.txt)
file(WRITE ${SMP_LICENSE_PAGE}.new "${license}\r\n")
configure_file(${SMP_LICENSE_PAGE}.new ${SMP_LICENSE_PAGE} COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# The stripped program and the icon are made in win32/: their targets come
# first, the files are named here.
# One zip per processor: win64 (x86-64), winarm64 (Windows on Arm).
set(SMP_SETUP_EXE ${CMAKE_BINARY_DIR}/smptest-${PROJECT_VERSION}-setup.exe)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(SMP_ZIP_PROCESSOR winarm64)
else()
    set(SMP_ZIP_PROCESSOR win64)
endif()
set(SMP_ZIP ${CMAKE_BINARY_DIR}/smptest-${PROJECT_VERSION}-${SMP_ZIP_PROCESSOR}.zip)

# The files the installer and the zip carry, staged under their shipped
# names with the time of the last commit and plain modes (cmake/release.cmake):
# NSIS keeps each file's time in the installer, zip in the zip.
# The x86-64 installer also carries the Windows on Arm program when
# SMP_WINDOWS_ARM64_PROGRAM names it (the stripped smptest.exe of the preset
# windows-arm64; make release passes it) and installs it on Windows on Arm.
set(SMP_WINDOWS_ARM64_PROGRAM "" CACHE FILEPATH
    "The Windows on Arm program the x86-64 installer installs on an Arm64 Windows")
set(stage ${CMAKE_BINARY_DIR}/win32/dist)
set(stage_stamp ${CMAKE_BINARY_DIR}/win32/dist.stamp)
set(stage_arm64)
set(installer_arm64)
if(SMP_WINDOWS_ARM64_PROGRAM AND NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(stage_arm64 COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/arm64
                    COMMAND ${CMAKE_COMMAND} -E copy ${SMP_WINDOWS_ARM64_PROGRAM}
                    ${stage}/arm64/smptest.exe)
    set(installer_arm64 -DPROGRAM_ARM64=${stage}/arm64/smptest.exe)
endif()
add_custom_command(OUTPUT ${stage_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${SMP_SHIPPED_EXE} ${stage}/smptest.exe
    ${stage_arm64}
    COMMAND ${CMAKE_COMMAND} -E copy ${SMP_PACKAGE_TEXTS}/README.txt
            ${SMP_PACKAGE_TEXTS}/LICENSE.txt ${stage}
    COMMAND ${SMP_NORMALISE} ${stage}
    COMMAND ${CMAKE_COMMAND} -E touch ${stage_stamp}
    DEPENDS ${SMP_SHIPPED_EXE} ${SMP_PACKAGE_TEXTS}/README.txt ${SMP_PACKAGE_TEXTS}/LICENSE.txt
            ${SMP_WINDOWS_ARM64_PROGRAM}
    COMMENT "Staging the files the installer and the zip carry"
    VERBATIM)
add_custom_target(smp_dist_stage DEPENDS ${stage_stamp})
add_dependencies(smp_dist_stage smp_shipped_exe)

find_program(MAKENSIS makensis)
find_program(ZIP zip)
# The installer is the x86-64 build's: an NSIS installer is x86 code, and it
# would put this build's program on any machine. The Arm64 build makes its
# zip only.
if(MAKENSIS AND NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    add_custom_command(OUTPUT ${SMP_SETUP_EXE}
        COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DTITLE=${SMPTEST_TITLE}
                -DAPP_ID=${SMPTEST_ID} -DPROGRAM=${stage}/smptest.exe
                -DICON=${SMPTEST_ICO} -DREADME=${stage}/README.txt
                -DLICENSE=${stage}/LICENSE.txt -DLICENSE_PAGE=${SMP_LICENSE_PAGE}
                -DOUTFILE=${SMP_SETUP_EXE} ${installer_arm64}
                ${PROJECT_SOURCE_DIR}/win32/installer.nsi
        DEPENDS ${PROJECT_SOURCE_DIR}/win32/installer.nsi ${stage_stamp} ${SMPTEST_ICO}
                ${SMP_LICENSE_PAGE}
        COMMENT "Building the installer smptest-${PROJECT_VERSION}-setup.exe"
        VERBATIM)
    add_custom_target(smp_installer ALL DEPENDS ${SMP_SETUP_EXE})
    add_dependencies(smp_installer smp_dist_stage smp_win32_icon)
else()
    message(STATUS "makensis (Debian package nsis) not found: no installer")
    unset(SMP_SETUP_EXE)
endif()
if(ZIP)
    # The files in a fixed order; -X: no Unix owners or extra times; the time
    # zone UTC, as zip writes local times.
    add_custom_command(OUTPUT ${SMP_ZIP}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${SMP_ZIP}
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E env TZ=UTC
                ${ZIP} -q -X -9 ${SMP_ZIP} smptest.exe README.txt LICENSE.txt
        DEPENDS ${stage_stamp}
        COMMENT "Packing smptest-${PROJECT_VERSION}-${SMP_ZIP_PROCESSOR}.zip"
        VERBATIM)
    add_custom_target(smp_zip ALL DEPENDS ${SMP_ZIP})
    add_dependencies(smp_zip smp_dist_stage)
else()
    message(STATUS "zip not found: no zip")
    unset(SMP_ZIP)
endif()
