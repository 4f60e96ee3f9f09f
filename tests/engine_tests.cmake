# Engine tests (label `engine`: pure engine logic, also run under ASan/UBSan).

# Instrument table
tarnwick_add_gtest(instrument_table_tests LABELS engine SOURCES InstrumentTableTests.cpp)

# Any MIDI bytes at any positions
tarnwick_add_gtest(midi_robustness_tests LABELS engine SOURCES MidiRobustnessTests.cpp)
