# Engine start-up, host callbacks and instrument loading (real loading windows).
tarnwick_add_gtest(engine_lifecycle_tests LABELS engine SOURCES EngineLifecycleTests.cpp)
tarnwick_add_gtest(instrument_loading_tests LABELS engine SOURCES InstrumentLoadingTests.cpp)
