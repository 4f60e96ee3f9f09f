# The key under which the instrument archive is enciphered. The program and the
# archive builder both take it from here, so one setting keeps them in step.
set(TARNWICK_ARCHIVE_KEY "rtsg54kSP8FOINPYafixVDoV2F60ysLgGBJXFBQr2vtKgfY7QJXUVPlevyO7i6j0NL5pag"
    CACHE STRING "Archive cipher key: exactly 70 ASCII letters or digits")

string(LENGTH "${TARNWICK_ARCHIVE_KEY}" _tarnwick_key_length)
if(NOT _tarnwick_key_length EQUAL 70 OR NOT TARNWICK_ARCHIVE_KEY MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR
        "TARNWICK_ARCHIVE_KEY must be exactly 70 ASCII letters or digits "
        "(got ${_tarnwick_key_length} characters).")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/ArchiveKey.h.in
               ${CMAKE_BINARY_DIR}/generated/ArchiveKey.h @ONLY)
