# Archive tests (label `archive`: cipher, container parser, index reader and the
# archive builder; also run under ASan/UBSan).
tarnwick_add_gtest(archive_tests LABELS archive
    SOURCES ArchiveTests.cpp ArchiveCipherTests.cpp ArchiveBuilderTests.cpp)
add_dependencies(archive_tests tarnwick-archive)
target_compile_definitions(archive_tests PRIVATE
    TARNWICK_ARCHIVE_TOOL="$<TARGET_FILE:tarnwick-archive>")
