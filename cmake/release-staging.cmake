# cmake/release.cmake's CPack pre-build script (CPACK_PRE_BUILD_SCRIPTS): the files CPack has
# staged for the package get the time SOURCE_DATE_EPOCH and plain modes
# before they are packed, so that neither the build's time nor its umask
# reaches the package. CPack passes CPACK_SMP_NORMALISE
# from the configure (CPackConfig.cmake).
if(NOT CPACK_TEMPORARY_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "smptest: CPack gave no staging folder (CPACK_TEMPORARY_DIRECTORY)")
endif()
execute_process(COMMAND ${CPACK_SMP_NORMALISE} ${CPACK_TEMPORARY_DIRECTORY} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "smptest: could not normalise ${CPACK_TEMPORARY_DIRECTORY}: ${failed}")
endif()
