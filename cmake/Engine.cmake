# The plug-in: JUCE builds its shared code (engine, editor, factory and the JUCE
# modules) as the static library `Tarnwick`, which the standalone program
# `Tarnwick_Standalone`, the tests and the benchmarks all link.
juce_add_plugin(Tarnwick
    COMPANY_NAME "Tarnwick"
    PRODUCT_NAME "Tarnwick"
    VERSION ${PROJECT_VERSION}
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    PLUGIN_MANUFACTURER_CODE Trnw
    PLUGIN_CODE Trnw
    FORMATS Standalone
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Tarnwick PRIVATE
    app/PluginFactory.cpp
    app/SettingsText.cpp
    app/SettingsFileScreen.cpp
    app/SettingsStorage.cpp
    engine/InstrumentTable.cpp
    engine/ArchiveFault.cpp
    engine/ArchiveReader.cpp
    engine/ArchiveFileSpans.cpp
    engine/ArchiveCipher.cpp
    engine/ResourceLocation.cpp
    engine/ProcessorLifecycle.cpp
    engine/InstrumentLoading.cpp
    engine/ParallelWork.cpp
    engine/ProcessBlock.cpp
    engine/NoteHandling.cpp
    engine/VoiceRenderer.cpp
    engine/RandomWalk.cpp
    engine/RenderGuard.cpp
    engine/Reverb.cpp
    engine/StateTextCheck.cpp
    engine/StateBlock.cpp
    engine/SavedState.cpp
    engine/ControllerPorts.cpp
    engine/ControllerLink.cpp
    ui/ImageSliderLookAndFeel.cpp
    ui/ImageSlider.cpp
    ui/CustomMidiKeyboardComponent.cpp
    ui/OstrelAudioProcessorEditor.cpp)

target_include_directories(Tarnwick PUBLIC
    ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/generated)

# Definitions that every translation unit seeing JUCE's headers must share
# (ours, the tests' and JUCE's own), hence PUBLIC.
target_compile_definitions(Tarnwick PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_link_libraries(Tarnwick
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_dsp
    PUBLIC
        tarnwick_resources
        PkgConfig::TARNWICK_SYSTEM_LIBS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The standalone program runs JUCE's own host through an application class of
# ours, which screens the host's settings file before the host opens it.
target_sources(Tarnwick_Standalone PRIVATE app/StandaloneApplication.cpp)
target_compile_definitions(Tarnwick_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
# It closes the audio device itself as it quits, bounded in time, and quits
# on SIGTERM and SIGHUP as on SIGINT.
target_sources(Tarnwick_Standalone PRIVATE app/QuitTeardown.cpp app/QuitSignals.cpp)

# Executables that link the shared code see the module headers the same way the
# standalone wrapper does.
function(tarnwick_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Tarnwick,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE Tarnwick)
endfunction()

# GCC 12 reports a false positive inside JUCE's ListenerList for every listener
# type; it is not about our code.
target_compile_options(Tarnwick PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# In the AddressSanitizer + UBSan build: JUCE 7.0.5's FLAC reader shifts
# negative samples left, which UBSan reports on every real recording. The unit
# that compiles it gets that one check as recoverable, so that the suppression
# in tests/ubsan.supp (that check, in the reader's one function) can silence
# it; every other check there, and every check elsewhere, still stops the run.
if(TARNWICK_SANITIZE STREQUAL "address")
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        TARGET_DIRECTORY Tarnwick
        PROPERTIES COMPILE_OPTIONS "-fsanitize-recover=shift-base")
endif()
