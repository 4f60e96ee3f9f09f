# The embedded resources (label `engine`, also run under ASan/UBSan): the
# lookup by name and the reverb's impulse response. The room model is compiled
# in, to compare the embedded file with what the generator computes.
tarnwick_add_gtest(tarnwick_resource_tests
    LABELS engine
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EmbeddedResourceTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RoomImpulseTests.cpp
        ${CMAKE_SOURCE_DIR}/tools/impulse/RoomModel.cpp)
