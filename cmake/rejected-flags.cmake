# The flags that would put code of their own into every measured loop
# (coverage, profiling, sanitizers, function instrumentation): a configure
# given one of them stops with one message naming it.
function(smp_reject_flags flags)
    foreach(flag IN ITEMS --coverage -fprofile-arcs -fprofile-generate -fprofile-instr-generate
                          -fcs-profile-generate -fsanitize -finstrument-functions)
        if(" ${flags} " MATCHES " ${flag}[= ]")
            message(FATAL_ERROR
                "smptest: the flag ${flag} (in CMAKE_CXX_FLAGS or CXXFLAGS) is not supported: it would "
                "change the measured loops. Build without it (sanitizers: -DSMP_SANITIZE=...).")
        endif()
    endforeach()
endfunction()
