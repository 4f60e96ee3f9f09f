# Editor widgets and the editor window (label `ui`: pixel tests on component
# snapshots and real windows under the test's X display; also run under
# ASan/UBSan).
tarnwick_add_gtest(tarnwick_widget_tests
    LABELS ui
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ImageSliderTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/KeyboardTests.cpp)
