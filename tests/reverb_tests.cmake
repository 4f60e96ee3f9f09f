# The reverb on rendered blocks (label `engine`, also run under ASan/UBSan).
tarnwick_add_gtest(tarnwick_reverb_tests LABELS engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReverbTests.cpp)
