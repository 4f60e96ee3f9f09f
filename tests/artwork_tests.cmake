# The generated pictures and film strips: formats, sizes, frame layout, the
# selected label and the knobs' arcs, and that drawing them again gives the
# same bytes. Needs only the files the build drew.
tarnwick_add_gtest(artwork_tests LABELS content SOURCES ArtworkTests.cpp)
add_dependencies(artwork_tests tarnwick_resources tarnwick-artwork)
target_compile_definitions(artwork_tests PRIVATE
    TARNWICK_RESOURCE_FILES_DIR="${TARNWICK_RESOURCE_FILES_DIR}"
    TARNWICK_ARTWORK_TOOL="$<TARGET_FILE:tarnwick-artwork>")
