# The Clang of the presets toolchain-clang and toolchain-clang-lto-lld: the
# one CLANG_VERSION names (clang++-N; make test-toolchains sets it to the
# version it installed), otherwise the newest clang++-N on the PATH, so the
# presets follow whatever Clang the release has. CMake finds the matching
# llvm-ar-N and llvm-ranlib-N for link-time optimisation itself.
if(NOT "$ENV{CLANG_VERSION}" STREQUAL "")
    set(SMP_CLANG_NAMES clang++-$ENV{CLANG_VERSION})
else()
    set(SMP_CLANG_NAMES)
    foreach(dir IN LISTS ENV{PATH})
        file(GLOB found "${dir}/clang++-[0-9]*")
        foreach(path IN LISTS found)
            get_filename_component(name "${path}" NAME)
            if(name MATCHES "^clang\\+\\+-[0-9]+$")
                list(APPEND SMP_CLANG_NAMES ${name})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES SMP_CLANG_NAMES)
    list(SORT SMP_CLANG_NAMES COMPARE NATURAL ORDER DESCENDING)
endif()
find_program(SMP_CLANGXX NAMES ${SMP_CLANG_NAMES} NAMES_PER_DIR)
if(NOT SMP_CLANGXX)
    message(FATAL_ERROR "smptest: no Clang found (clang++-N, or the one CLANG_VERSION names: "
                        "'$ENV{CLANG_VERSION}'); install clang-N, lld-N, llvm-N and libclang-rt-N-dev")
endif()
set(CMAKE_CXX_COMPILER "${SMP_CLANGXX}")
