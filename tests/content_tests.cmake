# The generated instrument archive. Built only with the content; the tests read
# the archive that the build placed beside the program.
if(TARGET tarnwick_content)
    tarnwick_add_gtest(tarnwick_content_tests LABELS content SOURCES ContentTests.cpp)
    target_link_libraries(tarnwick_content_tests PRIVATE tarnwick_content_synth)
    target_compile_definitions(tarnwick_content_tests PRIVATE
        TARNWICK_CONTENT_ARCHIVE="${TARNWICK_CONTENT_ARCHIVE}")
    add_dependencies(tarnwick_content_tests tarnwick_content)

    tarnwick_add_gtest(tarnwick_content_loop_tests LABELS content SOURCES ContentLoopTests.cpp)
    target_link_libraries(tarnwick_content_loop_tests PRIVATE tarnwick_content_synth)
    target_compile_definitions(tarnwick_content_loop_tests PRIVATE
        TARNWICK_CONTENT_ARCHIVE="${TARNWICK_CONTENT_ARCHIVE}")
    add_dependencies(tarnwick_content_loop_tests tarnwick_content)
endif()

# The recordings' tuning by the tests' own time-domain measure, and the
# recordings' licence notice beside the archive.
if(TARGET tarnwick_content)
    tarnwick_add_gtest(tarnwick_content_recording_tests LABELS content
        SOURCES ContentPitchTests.cpp ContentNoticeTests.cpp)
    target_link_libraries(tarnwick_content_recording_tests PRIVATE tarnwick_content_synth)
    target_compile_definitions(tarnwick_content_recording_tests PRIVATE
        TARNWICK_CONTENT_ARCHIVE="${TARNWICK_CONTENT_ARCHIVE}"
        TARNWICK_SOUNDFONT_NOTICE_SOURCE="${TARNWICK_SOUNDFONT_NOTICE_SOURCE}")
    add_dependencies(tarnwick_content_recording_tests tarnwick_content)
endif()
