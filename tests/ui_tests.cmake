# Editor widgets and the editor window (label `ui`: pixel tests on component
# snapshots and real windows under the test's X display; also run under
# ASan/UBSan).
tarnwick_add_gtest(tarnwick_widget_tests
    LABELS ui
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ImageSliderTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/KeyboardTests.cpp)

tarnwick_add_gtest(tarnwick_editor_tests LABELS ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp)

# The editor against a running audio thread: label `threaded`, so it also runs
# under ThreadSanitizer (with the project's suppressions, as the stress test).
add_executable(tarnwick_editor_threaded_tests EditorThreadedTests.cpp)
target_link_libraries(tarnwick_editor_threaded_tests PRIVATE tarnwick_test_support)
set(_tarnwick_editor_threaded_properties LABELS threaded TIMEOUT 600)
if(TARNWICK_SANITIZE STREQUAL "thread")
    list(APPEND _tarnwick_editor_threaded_properties
        ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
gtest_discover_tests(tarnwick_editor_threaded_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${_tarnwick_editor_threaded_properties})
