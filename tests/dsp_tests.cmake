# Note handling, voice renderer and drift: an offline harness around the real
# engine, driven block by block through processBlock.
tarnwick_add_gtest(tarnwick_dsp_tests
    LABELS engine
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/NoteHandlingTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/VoiceRendererTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RandomWalkTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RenderReferenceTests.cpp)
