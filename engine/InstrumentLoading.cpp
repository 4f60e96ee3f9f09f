// SPDX-License-Identifier: GPL-3.0-or-later
// Loading an instrument's two sample banks from the archive behind a modal window.
#include "engine/OstrelAudioProcessor.h"
#include "engine/ArchiveReader.h"

namespace
{
    // A bank entry larger than this cannot be one of ours; refusing it keeps a
    // damaged header from asking for gigabytes.
    constexpr juce::int64 maxFramesPerFile = 44100 * 60;
    constexpr unsigned int maxChannelsPerFile = 64;
}

//==============================================================================
class OstrelAudioProcessor::LoadInstrumentTask : public juce::ThreadWithProgressWindow
{
public:
    LoadInstrumentTask (OstrelAudioProcessor& p, int index)
        : juce::ThreadWithProgressWindow ("Loading the instrument", true, false),
          processor (p),
          instrumentIndex (index)
    {
    }

    // Loader thread.
    void run() override
    {
        processor.fillSampleBanks (instrumentIndex, [this] (double value) { setProgress (value); });
    }

private:
    OstrelAudioProcessor& processor;
    int instrumentIndex;
};

//==============================================================================
void OstrelAudioProcessor::loadInstrument (int index)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    currentInstrument = index;

    if (! getResourcesFolder().getChildFile (archiveFileName).existsAsFile())
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon,
                                           "Warning",
                                           "Cannot find resources file. Please reinstall the application",
                                           {});
        return;
    }

    runLoadingTask (currentInstrument);
}

void OstrelAudioProcessor::runLoadingTask (int index)
{
    // Take the instrument away from the audio thread, then wait until no block
    // that still saw it loaded is running: after that the voices and banks are ours.
    instrumentLoaded.store (false, std::memory_order_seq_cst);
    instrumentLoading.store (true, std::memory_order_seq_cst);
    renderGuard.waitForAudioToLeave();

    resetVoices();
    currentCrossfadeTimes = crossfadeTimes.data() + tarnwick::crossfadeSliceStart (index);

    LoadInstrumentTask task (*this, index);
    task.getAlertWindow()->setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    task.runThread (juce::Thread::Priority::normal);
}

bool OstrelAudioProcessor::isPlayable (const juce::AudioBuffer<float>& entry) noexcept
{
    return entry.getNumChannels() >= 4 && entry.getNumSamples() > 22050;
}

bool OstrelAudioProcessor::fillSampleBanks (int instrumentIndex, const std::function<void (double)>& setProgress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // An index outside the table falls back to the first instrument.
    const auto& info = instruments[(size_t) (juce::isPositiveAndBelow (instrumentIndex, tarnwick::numInstruments)
                                                  ? instrumentIndex : 0)];
    const auto sampleSetId = info.sampleSetId;
    currentLowNote = info.lowNote;
    currentHighNote = info.highNote;
    currentGain = info.gain;

    if (! juce::File (archivePath).existsAsFile())
        return false;

    juce::MemoryBlock archive;
    tarnwick::readAndDecipherArchive (juce::File (archivePath), archiveKey, archive);

    std::unique_ptr<juce::AudioFormatReader> reader;

    // Pass 0 fills the legato bank, pass 1 the sustain bank.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool legato = pass == 0;
        auto* bank = legato ? legatoSamples : sustainSamples;

        for (int note = currentLowNote; note <= currentHighNote; ++note)
        {
            const int span = currentHighNote - currentLowNote;
            setProgress ((double) (span * pass + (note - currentLowNote)) / (double) span * 0.5);

            const auto name = tarnwick::sampleFileName (sampleSetId, legato,
                                                        tarnwick::sampleFileNumber (note, currentLowNote));

            if (! archiveOffsets.contains (name))
            {
                juce::Logger::writeToLog ("Could not find track file " + name);
                continue;
            }

            auto stream = std::make_unique<juce::MemoryInputStream> (archive.getData(), archive.getSize(), false);
            stream->setPosition (juce::jlimit ((juce::int64) 0, (juce::int64) archive.getSize(),
                                               (juce::int64) archiveOffsets[name]));

            reader.reset (formats.createReaderFor (std::move (stream)));

            if (reader == nullptr)
            {
                juce::Logger::writeToLog ("Could not load track from file " + name);
                return false;
            }

            auto& entry = bank[note];

            if (reader->numChannels == 0 || reader->numChannels > maxChannelsPerFile
                || reader->lengthInSamples < 0 || reader->lengthInSamples > maxFramesPerFile)
            {
                juce::Logger::writeToLog ("Unusable track in file " + name);
                entry.setSize (0, 0);
                continue;
            }

            const auto length = (int) reader->lengthInSamples;
            entry.clear();
            entry.setSize ((int) reader->numChannels, length);
            reader->read (&entry, 0, length, 0, true, true);

            if (! isPlayable (entry))
                juce::Logger::writeToLog ("Unusable track in file " + name);
        }
    }

    reader.reset();

    // Publish: every bank write above happens-before the audio thread's acquire
    // load that sees this.
    instrumentLoaded.store (true, std::memory_order_release);
    instrumentLoading.store (false, std::memory_order_release);
    return true;
}
