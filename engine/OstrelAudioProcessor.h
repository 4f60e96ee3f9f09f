// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/ArchiveFault.h"
#include "engine/ControllerPorts.h"
#include "engine/InstrumentInfo.h"
#include "engine/RenderGuard.h"
#include "engine/Voice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace juce::dsp { class Convolution; }

/**
    The instrument engine: plays one of five sampled instruments from MIDI as
    a monophonic legato line with breath-blended dynamic layers.

    Threads and what they may touch
    -------------------------------
    - message thread: construction, destruction, host callbacks other than
      processBlock, loadInstrument / runLoadingTask, the editor.
    - audio thread:   processBlock and everything it calls.
    - loader thread:  LoadInstrumentTask::run (at most one, during a load:
      runLoadingTask starts no load while one runs, see `queuedLoad`).
      It reads and checks the archive first, while the instrument loaded
      before still plays; only then does it take that instrument away.
    - decoding threads: short-lived helpers of the loader, each reading whole
      sample files into their own bank entries; all joined before the loader
      takes its next file (engine/ParallelWork.h).

    Hand-over around a load (the only exclusive section, and it has no lock):
    takeInstrumentAway clears `instrumentLoaded` (seq_cst) and then waits,
    through `renderGuard`, for any audio stretch that might still have seen it
    set. From then on the audio thread does not touch voices, note tracking,
    bank entries or the current range/gain/crossfade slice, so the thread
    that took the instrument away resets the voices and sets the new range,
    gain and slice, and the loader refills the banks alone. That thread is
    the loader, once it has found the archive usable (an unusable one takes
    nothing away); the message thread only when no loader could be started
    (then no loader runs). The loader publishes its work by storing
    `instrumentLoaded` = true with release order; the audio thread's acquire
    load of the flag makes every bank write visible before it plays a note.
    Fields marked "hand-over" below follow this rule.
*/
class OstrelAudioProcessor : public juce::AudioProcessor,
                             public juce::Timer
{
public:
    OstrelAudioProcessor();
    ~OstrelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Audio thread. Renders one block of any length. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Message thread, once a second: the controller link (ControllerLink.cpp). */
    void timerCallback() override;

    //==============================================================================
    /** Message thread. Selects and loads an instrument (0-4) behind the modal
        loading window; returns when the load has ended or the missing-archive
        warning has been dismissed. Called again while a load runs (from a
        message that the loading window's loop dispatches), it selects the new
        instrument and returns at once; that instrument's load then follows
        the running one (see runLoadingTask). */
    void loadInstrument (int index);

    /** Message thread. Sets the reverb amount: -100 dry only, 0 full wet and
        full dry, 100 wet only. Values outside that range are not clamped here
        (the knob cannot give them; a restored state is clamped before it
        comes here); a non-finite amount counts as the default, -50. */
    void setReverb (float amount);

    /** Message thread. Connects the editor's on-screen keyboard (or, with
        nullptr, disconnects it). Disconnecting returns only once no audio
        block can still be using the previous keyboard state. */
    void setEditorKeyboardState (juce::MidiKeyboardState* state) noexcept;

    /** The folder "Resources" beside the running executable. Any thread. */
    static juce::File getResourcesFolder();

    static constexpr const char* archiveFileName = "Brevisto";

    /** The wind controller's MIDI input, as the system lists it (compared
        ignoring case). */
    static constexpr const char* controllerPortName = "Brevisto MIDI Out";

    //==============================================================================
    // Editor link: written by setEditorKeyboardState (message thread), read
    // once per block by the audio thread. Both sides use seq_cst; clearing it
    // then waits through `renderGuard` for any block that may still hold the
    // old pointer.
    std::atomic<juce::MidiKeyboardState*> editorKeyboardState { nullptr };

    // Change flags: raised by the engine (audio or message thread) after it has
    // written the value they announce, with release order when raised on the
    // audio thread. The editor's timer (message thread) consumes each with one
    // acquire exchange before it reads the value, so it sees that value or a
    // newer one, and a raise that lands meanwhile is kept for its next tick.
    std::atomic<bool> vibratoChanged { false };
    std::atomic<bool> airChanged { false };
    std::atomic<bool> reverbChanged { false };
    std::atomic<bool> instrumentChanged { false };

private:
    // Note tracking (audio thread; reset by the message thread under the hand-over).
    int lastNote = -1;
    int heldNoteCount = 0;
    bool noteHeld[128] {};
    // At least 128 slots stay allocated, so adding and removing the at most
    // 128 distinct held notes never reallocates on the audio thread.
    juce::Array<int, juce::DummyCriticalSection, 128> heldNotes;

public:
    // Instrument table (constant after construction; any thread).
    const tarnwick::InstrumentTable instruments;

    // Selection (message thread only).
    int currentInstrument = 0;

private:
    // Crossfade times. The slice pointer is set by takeInstrumentAway under
    // the hand-over and read by the audio thread while an instrument is loaded.
    const float* currentCrossfadeTimes = nullptr;
    const tarnwick::CrossfadeTable crossfadeTimes;

    // Layer weights of the sample being rendered (audio thread).
    float layerWeights[4] { 1.0f, 0.0f, 0.0f, 0.0f };

public:
    // Load state. `instrumentLoaded` is the hand-over flag: cleared (seq_cst)
    // by takeInstrumentAway (the loader, or the message thread when no loader
    // could start), release store by the loader once the banks are filled,
    // seq_cst load by the audio thread, acquire load by the message thread's
    // controller link. `instrumentLoading` is raised by the message thread as
    // a load starts (seq_cst, before the loader starts) and put back by it
    // when the loader found the archive unusable (after the loader ended); in
    // between it is written by takeInstrumentAway (seq_cst) and the loader
    // (release). Read by the message thread only.
    std::atomic<bool> instrumentLoaded { false };
    std::atomic<bool> instrumentLoading { false };

private:
    // Message thread only. `loadRunning` is true while runLoadingTask runs its
    // loads; a load asked for meanwhile is not started beside the running one
    // but kept in `queuedLoad` (a newer request replaces an older one) and run
    // when the running load has ended.
    bool loadRunning = false;
    std::optional<int> queuedLoad;

    // What the last load has to tell the player: why it could not use the
    // archive, or else how it ended (none for a clean load). Set to none by
    // the message thread before the loader starts (relaxed: the thread's start
    // orders it), written by the loader before it ends (release) or by the
    // message thread when no loader could start, and read by the message
    // thread once no loader runs (acquire), to warn about it.
    std::atomic<tarnwick::ArchiveFault> archiveFaultAtLoad { tarnwick::ArchiveFault::none };
    std::atomic<tarnwick::LoadWarning> loadWarningAtLoad { tarnwick::LoadWarning::none };

    bool connectionWarningShown = false; // message thread (timerCallback only)

    // The MIDI input list and the host's device manager, behind a layer that
    // tests can replace. Message thread (timerCallback only).
    std::unique_ptr<tarnwick::ControllerPorts> controllerPorts { tarnwick::ControllerPorts::createSystemPorts() };

    // Loaded instrument (written by takeInstrumentAway, read by the audio
    // thread; hand-over).
    int currentLowNote = 50;
    int currentHighNote = 94;
    float currentGain = 1.0f;

    // Sample banks, one entry per MIDI note (sized by the loader, their samples
    // read in by the loader or a decoding thread, one thread per entry, joined
    // before the loader touches them again; read by the audio thread; hand-over).
    juce::AudioBuffer<float> legatoSamples[128];
    juce::AudioBuffer<float> sustainSamples[128];

    // Voices (audio thread; set free by takeInstrumentAway under the hand-over).
    Voice voices[100];
    Voice* voiceForNote[128] {};

    // Drift and pitch (audio thread unless noted).
    float randomHistory[10] {};
    int randomHistoryLength = 10;
    int randomScale = 100;
    float randomBound = 0.1f;
    float randomMaxStep = 0.02f;
    float randomWalk = 0.5f;
    float randomTime = 0.0f;
    float randomInterval = 0.05f;
    float pitchJitterDepth = 0.38483691f;

public:
    float bendRange = 2.0f; // constant; the editor reads it
    // Pitch-wheel position -1..+1: written on the audio thread, read by the
    // editor's timer (relaxed: a display value).
    std::atomic<float> pitchBend { 0.0f };

private:
    // Pitch and breath drive (audio thread; the depths and the file sample
    // rate are constants).
    float bendToAirDepth = 0.0f;
    float randomToAirDepth = 0.11702544f;
    float pitchOffset = 0.0f;
    juce::Random random { 1 };
    float fileSampleRate = 44100.0f;

    // Sample rate of the convolution's last preparation (message thread only:
    // the constructor and prepareToPlay).
    float reverbPreparedRate = 44100.0f;

public:
    // Breath value 0..127: written by controllers (audio thread) and the
    // editor's air knob (message thread), read by the renderer. Relaxed order:
    // a lone value, the latest write wins.
    std::atomic<int> airValue { 64 };

private:
    // Breath smoothing (audio thread).
    float airTarget = 0.0f;
    float airSmoothed = 0.0f;
    float airStep = 0.0f;
    float airSmoothingTime = 0.006f;
    static constexpr int maxSpanLength = 4096;
    float airValues[maxSpanLength];

    // Layer weights of each sample of the current span, from `airValues`,
    // widened to double for the blend and shared by all voices (audio thread).
    double spanWeights[maxSpanLength][4];

    // Archive: set during construction, only read afterwards (message and
    // loader threads). `archiveOffsets` is the index read at start-up, which
    // decides whether the program can start; a load goes by the index of the
    // bytes it reads itself (the file may have been replaced meanwhile).
    juce::String archiveKey;
    juce::String archivePath;
    juce::HashMap<juce::String, int> archiveOffsets { 101 };

    // Each block's events as the editor's keyboard state sees them, with the
    // keyboard's own notes added (audio thread only, after its storage is
    // reserved in the constructor). Its storage holds keyboardMidiBytes, of
    // which the copy of the block's events leaves keyboardMidiRoomForOwnEvents
    // to the keyboard. An event takes at most 9 bytes here, so a block of
    // about 7,000 events still fits.
    static constexpr int keyboardMidiBytes = 64 * 1024;
    static constexpr int keyboardMidiRoomForOwnEvents = 4 * 1024;
    juce::MidiBuffer keyboardMidi;

    // Keeps the message thread's exclusive work apart from audio blocks.
    RenderGuard renderGuard;

    // The convolution reverb over the output. Created, loaded and prepared on
    // the message thread (constructor, prepareToPlay, while no block runs);
    // used by applyReverb on the audio thread. It decodes its impulse response
    // on its own background thread and hands it over internally.
    std::unique_ptr<juce::dsp::Convolution> reverb;

    // The block's signal before convolution, one slice at a time (audio thread
    // only, after its sizing in the constructor): 2 channels of maxSpanLength.
    juce::AudioBuffer<float> dryBuffer;

public:
    // Reverb amount, as last given to setReverb. Written by setReverb and read
    // by the editor and the saved state, all on the message thread; atomic so
    // that any thread may read it (relaxed: a lone value).
    std::atomic<float> reverbAmount { -50.0f };

private:
    // Reverb gains: written by setReverb (message thread), read once per block
    // by the audio thread. Relaxed order: each is a lone value, and a block
    // that mixes a new wet gain with the old dry gain is harmless.
    std::atomic<float> wetGain { 0.5f };
    std::atomic<float> dryGain { 1.0f };
    static constexpr float wetBoost = 10.0f;

    // The convolution is prepared for blocks of this many frames; applyReverb
    // hands it longer blocks in slices of at most this length.
    static constexpr int reverbBlockSize = 512;

    //==============================================================================
    class LoadInstrumentTask;

    /** Message thread, at construction. Reads the archive's index into
        archiveOffsets and says whether the archive can be used. */
    tarnwick::ArchiveFault readArchiveIndex (juce::String path, juce::String key);

    /** Message thread. Shows the modal warning with this text and, once it
        is closed, ends the process with a failure status. */
    [[noreturn]] static void warnAndExit (const juce::String& text);

    /** Message thread (timerCallback). Looks for the controller's input and,
        in the standalone host, enables it when it is not enabled. True when
        the input is listed, whether or not it could be enabled. */
    bool connectController();

    /** Message thread. Loads the instrument behind the modal window, then any
        load asked for meanwhile. A call made while a load runs only asks for
        its load (the newest request wins) and returns at once. Once the
        application has been asked to quit, no further load starts. */
    void runLoadingTask (int index);

    /** Message thread. One load: runs the worker behind the window until it
        ends or the application is asked to quit (then the load counts as
        failed), then warns about what the load has to tell (not once a quit
        has been asked for). When no worker thread can be started, the load
        fails here: the instrument is taken away as by a load that failed. */
    void runOneLoad (int index);

    /** Loader thread: the body of a load, reporting progress 0..1. Reads and
        checks the archive; an unusable one ends the load with nothing taken
        away. Otherwise takes the instrument away and fills the banks. Returns
        true when the instrument was loaded completely. */
    bool fillSampleBanks (int instrumentIndex, const std::function<void (double)>& setProgress);

    /** The loader, or the message thread while no loader runs: takes the
        instrument from the audio thread (clears `instrumentLoaded`, raises
        `instrumentLoading`, waits through the render guard), then resets the
        voices and sets the range, gain and crossfade slice of the instrument
        at `index` (the first one for an index outside the table). */
    void takeInstrumentAway (int index);

    // Audio thread (resetVoices: takeInstrumentAway, under the hand-over).
    void noteOn (int note);
    void noteOff (int note);
    void handleController (int controllerNumber, int value);
    void setPitchWheel (int wheelValue);
    int findFreeVoice() const noexcept;
    void resetVoices();
    void renderSpan (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void updateAirTarget();
    void smoothBreath (int numSamples);
    void updateSpanWeights (int numSamples);
    void updateLayerWeights (float breath);
    float nextRandomWalk();

    /** Audio thread. Copies the block's events into keyboardMidi in the
        block's order, each at the position where processBlock's walk applies
        it, and each message longer than three bytes as its status byte alone,
        so that the keyboard state never copies a long message to the heap.
        False (and the keyboard is left out of this block) when they would
        not fit the reserved storage. */
    bool copyEventsForKeyboard (const juce::MidiBuffer& midi, int numSamples) noexcept;

    // The reverb: set-up (constructor), re-preparation at a new rate
    // (prepareToPlay), both on the message thread; applyReverb on the audio
    // thread, last in every block.
    void setUpReverb();
    void prepareReverbForRate (double sampleRate);
    void applyReverb (juce::AudioBuffer<float>& buffer) noexcept;

    /** A bank entry the renderer can play: four layers and a sustain loop. */
    static bool isPlayable (const juce::AudioBuffer<float>& entry) noexcept;

    friend struct OstrelEngineTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelAudioProcessor)
};
