# Engine start-up, host callbacks and instrument loading (real loading windows).
tarnwick_add_gtest(engine_lifecycle_tests LABELS engine SOURCES EngineLifecycleTests.cpp)
tarnwick_add_gtest(instrument_loading_tests LABELS engine SOURCES InstrumentLoadingTests.cpp)

# Every instrument of the generated archive, loaded and played (label `engine`,
# so the sanitizer build decodes real recordings). A build with the content
# uses its own archive; a build without it (the sanitizer build) can be given
# one that another build made.
set(TARNWICK_TEST_CONTENT_ARCHIVE "" CACHE FILEPATH
    "A generated instrument archive for the loading tests of a build without content")

if(TARGET tarnwick_content)
    set(_tarnwick_generated_archive "${TARNWICK_CONTENT_ARCHIVE}")
else()
    set(_tarnwick_generated_archive "${TARNWICK_TEST_CONTENT_ARCHIVE}")
endif()

if(_tarnwick_generated_archive)
    tarnwick_add_gtest(generated_archive_load_tests LABELS engine SOURCES GeneratedArchiveLoadTests.cpp)
    target_compile_definitions(generated_archive_load_tests PRIVATE
        TARNWICK_GENERATED_ARCHIVE="${_tarnwick_generated_archive}")

    if(TARGET tarnwick_content)
        add_dependencies(generated_archive_load_tests tarnwick_content)
    endif()
endif()

# The short-lived threads a load decodes its files on (label `threaded`, so it
# also runs under ThreadSanitizer).
tarnwick_add_gtest(parallel_work_tests LABELS threaded SOURCES ParallelWorkTests.cpp)
