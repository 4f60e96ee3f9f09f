# Real-time behaviour of the audio callback: no allocation or lock in
# processBlock, clean output over rates and block sizes, and the audio thread
# running against instrument loads and keyboard (dis)connection.

# The counting hooks replace operator new/delete and malloc and interpose the
# pthread lock functions, which ThreadSanitizer intercepts itself: this check
# is not built in a ThreadSanitizer build (its label is not run there anyway).
if(NOT TARNWICK_SANITIZE STREQUAL "thread")
    tarnwick_add_gtest(tarnwick_realtime_allocation_tests
        LABELS engine
        SOURCES RealtimeAllocationTests.cpp RealtimeHooks.cpp)
    target_link_libraries(tarnwick_realtime_allocation_tests PRIVATE ${CMAKE_DL_LIBS})
endif()

tarnwick_add_gtest(tarnwick_sweep_tests
    LABELS engine
    SOURCES SweepRateAndBlockSizeTests.cpp)

# The stress test opens the loading window (run it under xvfb-run) and is run
# under ThreadSanitizer by CI. Under ThreadSanitizer each test gets the
# project's suppressions (tests/tsan.supp: JUCE 7.0.5's unsynchronised
# progress value of ThreadWithProgressWindow, nothing else), appended to any
# TSAN_OPTIONS the caller sets.
set(_tarnwick_stress_properties LABELS threaded TIMEOUT 900)
if(TARNWICK_SANITIZE STREQUAL "thread")
    list(APPEND _tarnwick_stress_properties
        ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()

add_executable(tarnwick_stress_tests StressLoadingTests.cpp)
target_link_libraries(tarnwick_stress_tests PRIVATE tarnwick_test_support)
gtest_discover_tests(tarnwick_stress_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${_tarnwick_stress_properties})
