# Saved state (label `engine`: also run under ASan/UBSan). The reader's fuzz
# run is its own executable so that it runs beside the other tests.
tarnwick_add_gtest(saved_state_tests LABELS engine SOURCES SavedStateTests.cpp)
tarnwick_add_gtest(state_reader_tests LABELS engine SOURCES StateReaderTests.cpp)

# The controller link (fake MIDI ports, real timer).
tarnwick_add_gtest(controller_link_tests LABELS engine SOURCES ControllerLinkTests.cpp)

# The standalone host's settings file, screened before the host opens it.
tarnwick_add_gtest(settings_screen_tests LABELS engine SOURCES SettingsScreenTests.cpp)
