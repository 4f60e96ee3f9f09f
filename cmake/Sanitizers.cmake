# Whole-build sanitizer switch. JUCE's module code is compiled into our own
# static library, so it is instrumented along with the project's code.
if(TARNWICK_SANITIZE STREQUAL "address")
    set(_tarnwick_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer)
elseif(TARNWICK_SANITIZE STREQUAL "thread")
    set(_tarnwick_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TARNWICK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TARNWICK_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(_tarnwick_san_flags)
    add_compile_options(${_tarnwick_san_flags})
    add_link_options(${_tarnwick_san_flags})
    add_compile_definitions(TARNWICK_SANITIZED_BUILD=1)
endif()
