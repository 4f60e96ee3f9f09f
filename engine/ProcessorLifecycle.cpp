// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, destruction and the host callbacks other than processBlock.
#include "engine/OstrelAudioProcessor.h"
#include "ui/OstrelAudioProcessorEditor.h"

#include "ArchiveKey.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdlib>

OstrelAudioProcessor::OstrelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      instruments (tarnwick::makeInstrumentTable()),
      crossfadeTimes (tarnwick::makeCrossfadeTable()),
      archiveKey (tarnwick::archiveKeyText)
{
    random.setSeedRandomly();

    // Sized once, never cleared: every frame read was written in the same block.
    dryBuffer.setSize (2, maxSpanLength, false, false, true);

    // Exactly 128 slots: room for every note, so adding never grows the list,
    // and no more than the array's minimum, so removing never shrinks it. (Any
    // reallocation would happen on the audio thread.)
    heldNotes.resize (128);
    heldNotes.minimiseStorageOverheads();
    heldNotes.clearQuick();

    // The editor keyboard's copy of each block's events lives in this storage
    // (see copyEventsForKeyboard); it never grows on the audio thread.
    keyboardMidi.ensureSize (keyboardMidiBytes);

    setUpReverb();

    const auto archive = getResourcesFolder().getChildFile (archiveFileName);

    if (! archive.existsAsFile())
        warnAndExit (tarnwick::describeArchiveFault (tarnwick::ArchiveFault::missing));

    archivePath = archive.getFullPathName();

    // A file that is there but cannot be used (too large, unreadable, empty,
    // or naming none of the instruments' sample files, or far too many
    // entries) leaves the program without instruments just the same.
    if (const auto fault = readArchiveIndex (archivePath, archiveKey); fault != tarnwick::ArchiveFault::none)
        warnAndExit (tarnwick::describeArchiveFault (fault));

    startTimer (1000);
}

void OstrelAudioProcessor::warnAndExit (const juce::String& text)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Warning", text);
    // Without its instruments the program cannot run; end with a failure status.
    std::exit (1);
}

OstrelAudioProcessor::~OstrelAudioProcessor()
{
    stopTimer();
}

const juce::String OstrelAudioProcessor::getName() const { return "Tarnwick"; }

void OstrelAudioProcessor::prepareToPlay (double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    prepareReverbForRate (sampleRate);

    if (! instrumentLoaded.load() && ! instrumentLoading.load())
    {
        loadInstrument (currentInstrument);
        instrumentChanged.store (true, std::memory_order_relaxed);
    }
}

void OstrelAudioProcessor::releaseResources() {}

double OstrelAudioProcessor::getTailLengthSeconds() const { return 0.0; }

// The standalone host hands its collected MIDI to processBlock whatever this says.
bool OstrelAudioProcessor::acceptsMidi() const { return false; }
bool OstrelAudioProcessor::producesMidi() const { return false; }
bool OstrelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* OstrelAudioProcessor::createEditor()
{
    return new OstrelAudioProcessorEditor (*this);
}

bool OstrelAudioProcessor::hasEditor() const { return true; }

int OstrelAudioProcessor::getNumPrograms() { return 1; }
int OstrelAudioProcessor::getCurrentProgram() { return 0; }
void OstrelAudioProcessor::setCurrentProgram (int) {}
const juce::String OstrelAudioProcessor::getProgramName (int) { return {}; }
void OstrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool OstrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void OstrelAudioProcessor::setEditorKeyboardState (juce::MidiKeyboardState* state) noexcept
{
    editorKeyboardState.store (state, std::memory_order_seq_cst);

    if (state == nullptr)
        renderGuard.waitForAudioToLeave();
}
