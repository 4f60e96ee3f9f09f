# The real standalone program, run end to end under the test's X display.
if(TARGET Tarnwick_Standalone)
    tarnwick_add_gtest(app_end_to_end_tests LABELS e2e SOURCES AppEndToEndTests.cpp)
    target_compile_definitions(app_end_to_end_tests PRIVATE
        TARNWICK_STANDALONE_PATH="$<TARGET_FILE:Tarnwick_Standalone>")
    add_dependencies(app_end_to_end_tests Tarnwick_Standalone)
    # The note-and-room test plays the generated archive when the build makes one.
    if(TARGET tarnwick_content)
        target_compile_definitions(app_end_to_end_tests PRIVATE
            TARNWICK_CONTENT_ARCHIVE="${TARNWICK_CONTENT_ARCHIVE}")
        add_dependencies(app_end_to_end_tests tarnwick_content)
    endif()
endif()

# The editor played through the real program's window: needs the generated
# archive (built with the content).
if(TARGET Tarnwick_Standalone AND TARGET tarnwick_content)
    tarnwick_add_gtest(editor_end_to_end_tests LABELS e2e SOURCES EditorEndToEndTests.cpp)
    target_compile_definitions(editor_end_to_end_tests PRIVATE
        TARNWICK_STANDALONE_PATH="$<TARGET_FILE:Tarnwick_Standalone>"
        TARNWICK_CONTENT_ARCHIVE="${TARNWICK_CONTENT_ARCHIVE}")
    add_dependencies(editor_end_to_end_tests Tarnwick_Standalone tarnwick_content)
endif()

# The bound on the quit's teardown (the program's own source, built into the
# test; label `engine`, so it also runs under ASan/UBSan).
tarnwick_add_gtest(quit_teardown_tests LABELS engine SOURCES QuitTeardownTests.cpp ${CMAKE_SOURCE_DIR}/app/QuitTeardown.cpp)
