# One ASan+UBSan configuration and one TSan configuration, applied to every target.
if(QUADREL_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Under this instrumentation GCC 12 sees uninitialised members inside the standard library's std::regex and
    # std::function that the plain build does not; the plain build keeps the warning, as an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
elseif(QUADREL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QUADREL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUADREL_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The fuzz configuration: the whole core instrumented for libFuzzer's coverage, under ASan and UBSan.
if(QUADREL_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUADREL_BUILD_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT QUADREL_SANITIZE STREQUAL "")
        message(FATAL_ERROR "QUADREL_BUILD_FUZZ brings its own sanitizers: leave QUADREL_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
