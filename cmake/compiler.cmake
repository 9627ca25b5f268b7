# The compilers and flags the build accepts, the warnings, and the sanitizer
# builds. Included by the top-level CMakeLists.txt right after project().
#
# The measured loops get compiler options of their own (workers/CMakeLists.txt),
# spelled for GCC and for Clang; another compiler, or a flag that puts code
# of its own into every loop, would make the program measure other loops.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(FATAL_ERROR
        "smptest: the compiler ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID}) is not supported: "
        "the measured loops are kept one element per turn with GCC's or Clang's options only. "
        "Configure with CXX=g++ or CXX=clang++.")
endif()
string(TOUPPER "${CMAKE_BUILD_TYPE}" SMP_BUILD_TYPE)
# Again with the flags project() put together (a toolchain file's, the build
# type's); the top-level CMakeLists.txt checked the user's before project().
smp_reject_flags("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${SMP_BUILD_TYPE}}")
add_compile_options(-Wall -Wextra)

# Sanitizer builds (presets asan and tsan): SMP_SANITIZE=address,undefined or thread.
set(SMP_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize= takes them")
if(SMP_SANITIZE)
    add_compile_options(-fsanitize=${SMP_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${SMP_SANITIZE})
    if(SMP_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
