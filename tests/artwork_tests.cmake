# The generated pictures and film strips: formats, sizes, frame layout, the
# selected label and the knobs' arcs, and that drawing them again gives the
# same bytes. Needs only the files the build drew.
tarnwick_add_gtest(artwork_tests LABELS content SOURCES ArtworkTests.cpp)
add_dependencies(artwork_tests tarnwick_resources tarnwick-artwork)
target_compile_definitions(artwork_tests PRIVATE
    TARNWICK_RESOURCE_FILES_DIR="${TARNWICK_RESOURCE_FILES_DIR}"
    TARNWICK_ARTWORK_TOOL="$<TARGET_FILE:tarnwick-artwork>")

# The generators make the folder of what they write (label `content`: they
# run as child processes, the content synthesiser for a few seconds).
tarnwick_add_gtest(generator_folder_tests LABELS content SOURCES GeneratorFolderTests.cpp)
add_dependencies(generator_folder_tests tarnwick-artwork tarnwick-impulse tarnwick-embed)
target_compile_definitions(generator_folder_tests PRIVATE
    TARNWICK_ARTWORK_TOOL="$<TARGET_FILE:tarnwick-artwork>"
    TARNWICK_IMPULSE_TOOL="$<TARGET_FILE:tarnwick-impulse>"
    TARNWICK_EMBED_TOOL="$<TARGET_FILE:tarnwick-embed>")
if(TARGET tarnwick-content)
    add_dependencies(generator_folder_tests tarnwick-content)
    target_compile_definitions(generator_folder_tests PRIVATE
        TARNWICK_CONTENT_TOOL="$<TARGET_FILE:tarnwick-content>")
endif()
