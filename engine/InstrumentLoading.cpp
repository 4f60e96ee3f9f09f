// SPDX-License-Identifier: GPL-3.0-or-later
// Loading an instrument's two sample banks from the archive behind a modal window.
#include "engine/OstrelAudioProcessor.h"
#include "engine/ArchiveReader.h"
#include "engine/ArchiveFileSpans.h"
#include "engine/InstrumentLoading.h"
#include "engine/ArchiveCipher.h"
#include "engine/ParallelWork.h"

#include <cmath>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace
{
    using tarnwick::maxBankBytes;
    using tarnwick::maxChannelsPerFile;
    using tarnwick::maxFramesPerFile;
    using tarnwick::maxSampleMagnitude;

    /** True when every sample is a number within maxSampleMagnitude. */
    bool holdsOnlySoundSamples (const juce::AudioBuffer<float>& entry) noexcept
    {
        for (int channel = 0; channel < entry.getNumChannels(); ++channel)
        {
            const auto* data = entry.getReadPointer (channel);
            bool sound = true;

            // NaN fails the comparison, and so does an infinity.
            for (int i = 0; i < entry.getNumSamples(); ++i)
                sound &= std::abs (data[i]) <= maxSampleMagnitude;

            if (! sound)
                return false;
        }

        return true;
    }

    /** What a bank entry holds, as channels x frames x 4 bytes. */
    juce::int64 bytesHeldBy (const juce::AudioBuffer<float>& entry) noexcept
    {
        return (juce::int64) entry.getNumChannels() * entry.getNumSamples() * (juce::int64) sizeof (float);
    }

    /** What both banks hold together (128 entries each). */
    juce::int64 bytesHeldBy (const juce::AudioBuffer<float>* legato, const juce::AudioBuffer<float>* sustain) noexcept
    {
        juce::int64 total = 0;

        for (int note = 0; note < 128; ++note)
            total += bytesHeldBy (legato[note]) + bytesHeldBy (sustain[note]);

        return total;
    }

    /** How one file of a load went; logged in file order once its batch is decoded. */
    enum class FileOutcome { loaded, notInIndex, unusable, outOfMemory };

    /** One file of a load. The loader thread fills the record up to the
        entry's allocation; a decoding thread then reads the file into the
        entry and sets the outcome; the loader reads them after the join. */
    struct FileInLoad
    {
        juce::String name;
        FileOutcome outcome;
        std::unique_ptr<juce::AudioFormatReader> reader; // null when there is nothing to decode
        juce::AudioBuffer<float>* entry;                 // the bank entry the reader fills, or null
    };

    /** The instrument a load of `index` loads: an index outside the table
        falls back to the first instrument. */
    const InstrumentInfo& instrumentToLoad (const tarnwick::InstrumentTable& instruments, int index) noexcept
    {
        return instruments[(size_t) (juce::isPositiveAndBelow (index, tarnwick::numInstruments) ? index : 0)];
    }

    /** Files taken before their samples are decoded together: enough to keep
        8 threads busy, few enough that the progress bar moves several times
        in each bank and that a quit is met within a few files' decode. */
    constexpr size_t filesPerBatch = 24;

    std::function<void (const juce::String&)>& loaderHook()
    {
        static std::function<void (const juce::String&)> hook;
        return hook;
    }
}

void tarnwick::setLoaderHookForTesting (std::function<void (const juce::String&)> hook)
{
    loaderHook() = std::move (hook);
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
        workerStarted.store (true, std::memory_order_release);
        processor.fillSampleBanks (instrumentIndex, [this] (double value) { setProgress (value); });
    }

    /** Message thread. Starts the worker behind the modal window and runs the
        messages in 5 ms slices until the window's timer has seen the worker
        end, as the base class's runThread does, except that it also ends when
        the application has been asked to quit. The base class keeps looping
        then: once a quit is posted, no timer fires again (and no further
        message is dispatched), so its window would never close. Here the
        worker is asked to stop, which it does between two files (the load
        counts as failed), and the window is closed by hand.
        False when the worker thread could not be started (the process has
        no thread to spare): the window is closed at once. */
    bool runUntilDoneOrQuit()
    {
        auto& messageManager = *juce::MessageManager::getInstance();
        launchThread (juce::Thread::Priority::normal);

        // launchThread does not say whether the thread started. One that did
        // is still running, or it set `workerStarted` before it ended: its
        // end clears the handle that isThreadRunning reads with a seq_cst
        // store after that, so the acquire load below then sees it.
        if (! isThreadRunning() && ! workerStarted.load (std::memory_order_acquire))
        {
            getAlertWindow()->exitModalState (0);
            getAlertWindow()->setVisible (false);
            return false;
        }

        while (! finished)
        {
            const bool dispatching = messageManager.runDispatchLoopUntil (5);

            if (finished)
                break;

            if (! dispatching || messageManager.hasStopMessageBeenSent())
            {
                signalThreadShouldExit();
                waitForThreadToExit (-1);
                getAlertWindow()->exitModalState (0);
                getAlertWindow()->setVisible (false);
                break;
            }
        }

        return true;
    }

private:
    // Message thread: the base class's timer calls this once the worker has
    // ended (or the window has stopped being modal) and the window is closed.
    void threadComplete (bool) override { finished = true; }

    OstrelAudioProcessor& processor;
    int instrumentIndex;
    bool finished = false; // message thread
    // Set by the worker as it starts (release), read by the message thread (acquire).
    std::atomic<bool> workerStarted { false };
};

//==============================================================================
void OstrelAudioProcessor::loadInstrument (int index)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    currentInstrument = index;

    if (! getResourcesFolder().getChildFile (archiveFileName).existsAsFile())
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Warning",
                                           tarnwick::describeArchiveFault (tarnwick::ArchiveFault::missing), {});
        return;
    }

    runLoadingTask (currentInstrument);
}

void OstrelAudioProcessor::runLoadingTask (int index)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // The loading window's modal loop still dispatches messages (a hot-spot
    // click, a state restore, a host's timer), so a load can be asked for
    // while one runs. It is never started beside it: the newest such request
    // waits here and runs once the current load has ended.
    if (loadRunning)
    {
        queuedLoad = index;
        return;
    }

    const juce::ScopedValueSetter<bool> running (loadRunning, true);

    for (std::optional<int> next = index; next.has_value(); next = std::exchange (queuedLoad, std::nullopt))
    {
        // Once the application has been asked to quit no modal loop can run
        // (no message is dispatched any more): nothing more is loaded.
        if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        {
            queuedLoad.reset();
            break;
        }

        runOneLoad (*next);
    }
}

void OstrelAudioProcessor::runOneLoad (int index)
{
    // Before the loader starts (its start orders these stores before its own).
    archiveFaultAtLoad.store (tarnwick::ArchiveFault::none, std::memory_order_relaxed);
    loadWarningAtLoad.store (tarnwick::LoadWarning::none, std::memory_order_relaxed);

    // A load has started: prepareToPlay, which the window's loop may
    // dispatch, starts none beside it. (The loader takes the instrument away
    // only once it has found the archive usable; when it finds it unusable,
    // the flag is put back.)
    const bool wasLoading = instrumentLoading.exchange (true, std::memory_order_seq_cst);
    bool workerRan = false;

    {
        LoadInstrumentTask task (*this, index);
        task.getAlertWindow()->setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
        workerRan = task.runUntilDoneOrQuit();
    }

    if (! workerRan)
    {
        // No thread could be started to load on: a failed load, like one
        // that ends early. No loader runs, so this thread takes the
        // instrument away itself.
        juce::Logger::writeToLog ("Could not start the loading thread");
        takeInstrumentAway (index);
        loadWarningAtLoad.store (tarnwick::LoadWarning::loaderNotStarted, std::memory_order_relaxed);
    }

    // What the load has to tell, once its window has closed: an archive that
    // became unusable after start-up (as for one that went missing), or a
    // load that failed or found files missing. The program goes on (it ends
    // only at start-up). Not once a quit has been asked for, when no modal
    // window could close.
    const auto fault = archiveFaultAtLoad.load (std::memory_order_acquire);
    const auto warning = loadWarningAtLoad.load (std::memory_order_acquire);

    // An unusable archive took nothing away: the flags are as they were.
    if (fault != tarnwick::ArchiveFault::none)
        instrumentLoading.store (wasLoading, std::memory_order_seq_cst);

    const auto text = fault != tarnwick::ArchiveFault::none ? tarnwick::describeArchiveFault (fault)
                                                            : tarnwick::describeLoadWarning (warning);

    if (text.isNotEmpty() && ! juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Warning", text, {});
}

void OstrelAudioProcessor::takeInstrumentAway (int index)
{
    // Take the instrument away from the audio thread, then wait until no block
    // that still saw it loaded is running: after that the voices, the banks,
    // the range, the gain and the crossfade slice are this thread's.
    instrumentLoaded.store (false, std::memory_order_seq_cst);
    instrumentLoading.store (true, std::memory_order_seq_cst);
    renderGuard.waitForAudioToLeave();

    resetVoices();

    const auto& info = instrumentToLoad (instruments, index);
    currentCrossfadeTimes = crossfadeTimes.data() + tarnwick::crossfadeSliceStart (index);
    currentLowNote = info.lowNote;
    currentHighNote = info.highNote;
    currentGain = info.gain;
}

bool OstrelAudioProcessor::isPlayable (const juce::AudioBuffer<float>& entry) noexcept
{
    return entry.getNumChannels() >= 4 && entry.getNumSamples() > 22050;
}

bool OstrelAudioProcessor::fillSampleBanks (int instrumentIndex, const std::function<void (double)>& setProgress)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto sampleSetId = instrumentToLoad (instruments, instrumentIndex).sampleSetId;

    // A worker asked to stop (the application is quitting) ends between two
    // files, as a failed load; before it has taken the instrument away, with
    // nothing changed.
    if (juce::Thread::currentThreadShouldExit())
        return false;

    // What this load has to tell the player once its window has closed.
    const auto warn = [this] (tarnwick::LoadWarning warning)
    {
        loadWarningAtLoad.store (warning, std::memory_order_release);
    };

    bool takenAway = false;
    bool filesMissing = false;
    bool filesUnusable = false; // entries emptied, or kept but never played

    // The file being read, for the log when memory runs out.
    juce::String fileBeingRead = archivePath;
    juce::AudioBuffer<float>* entryBeingFilled = nullptr;

    // The files are taken one after another on this thread up to their
    // entries' allocation, a batch at a time; then the batch's samples are
    // decoded over a few threads (this one among them) and each file's
    // outcome is logged in file order. Only this thread logs, sets the
    // progress and reads the bank sizes; a decode writes only its own entry
    // and file record, and every decoding thread is joined before the next
    // file is taken.
    std::vector<FileInLoad> batch;
    const auto decodingThreads = tarnwick::decipherThreads();

    const auto decode = [&batch] (size_t i)
    {
        auto& file = batch[i];

        if (file.reader == nullptr)
            return;

        try
        {
            auto& entry = *file.entry;
            file.reader->read (&entry, 0, entry.getNumSamples(), 0, true, true);
            file.outcome = holdsOnlySoundSamples (entry) ? FileOutcome::loaded : FileOutcome::unusable;
        }
        catch (const std::bad_alloc&)
        {
            file.outcome = FileOutcome::outOfMemory;
        }
    };

    // Decodes the batch, empties the entries found unusable and logs every
    // outcome; false (with the log line) when memory ran out in a decode,
    // which ends the load there.
    const auto finishBatch = [&]
    {
        tarnwick::runJobsInParallel (batch.size(), decodingThreads, decode);
        bool enoughMemory = true;

        for (auto& file : batch)
        {
            file.reader.reset();

            if (! enoughMemory)
                continue;

            switch (file.outcome)
            {
                case FileOutcome::notInIndex:
                    juce::Logger::writeToLog ("Could not find track file " + file.name);
                    break;

                case FileOutcome::unusable:
                    if (file.entry != nullptr)
                        *file.entry = juce::AudioBuffer<float>();

                    juce::Logger::writeToLog ("Unusable track in file " + file.name);
                    filesUnusable = true;
                    break;

                case FileOutcome::outOfMemory:
                    juce::Logger::writeToLog ("Out of memory loading file " + file.name);
                    warn (tarnwick::LoadWarning::outOfMemory);
                    enoughMemory = false;
                    break;

                case FileOutcome::loaded:
                    if (! isPlayable (*file.entry))
                    {
                        juce::Logger::writeToLog ("Unusable track in file " + file.name);
                        filesUnusable = true;
                    }
                    break;
            }
        }

        batch.clear();
        return enoughMemory;
    };

    // An allocation that fails here (the deciphered archive, a bank entry)
    // would otherwise end the thread silently: log it and end as a failed load.
    try
    {
        batch.reserve (filesPerBatch);

        // The file may have changed since start-up (replaced by an upgrade
        // or a reinstall): the load goes by the index of the bytes it reads
        // now. One that can no longer be used ends the load before anything
        // is taken from the audio thread (the instrument loaded before plays
        // on), and the message thread says why.
        juce::MemoryBlock archive;
        juce::HashMap<juce::String, int> indexNow;
        const auto fault = tarnwick::readCheckedArchive (juce::File (archivePath), archiveKey, instruments, archive, indexNow);

        if (fault != tarnwick::ArchiveFault::none)
        {
            juce::Logger::writeToLog ("Unusable archive file " + archivePath);
            archiveFaultAtLoad.store (fault, std::memory_order_release);
            return false;
        }

        // Each file's reader is given that file's bytes alone: a reader that
        // scans on past damaged bytes for a stream's start (FLAC's does)
        // would otherwise find the next file's and play it for this note.
        const tarnwick::ArchiveFileSpans spans (indexNow, archive.getSize());

        if (juce::Thread::currentThreadShouldExit())
            return false;

        takeInstrumentAway (instrumentIndex);
        takenAway = true;

        // Both notes of a pair ask for the same file: one missing from the
        // index is logged once.
        juce::String lastMissing;

        // Pass 0 fills the legato bank, pass 1 the sustain bank.
        for (int pass = 0; pass < 2; ++pass)
        {
            const bool legato = pass == 0;
            auto* bank = legato ? legatoSamples : sustainSamples;

            for (int note = currentLowNote; note <= currentHighNote; ++note)
            {
                if (batch.size() == filesPerBatch && ! finishBatch())
                    return false;

                if (juce::Thread::currentThreadShouldExit())
                {
                    finishBatch();
                    return false;
                }

                const int span = currentHighNote - currentLowNote;
                setProgress ((double) (span * pass + (note - currentLowNote)) / (double) span * 0.5);

                const auto name = tarnwick::sampleFileName (sampleSetId, legato,
                                                            tarnwick::sampleFileNumber (note, currentLowNote));
                fileBeingRead = name;

                if (! indexNow.contains (name))
                {
                    // Silent: never what an earlier load (of another
                    // instrument) left in the entry.
                    bank[note] = juce::AudioBuffer<float>();
                    filesMissing = true;

                    if (name != lastMissing)
                        batch.push_back ({ name, FileOutcome::notInIndex, nullptr, nullptr });

                    lastMissing = name;
                    continue;
                }

                // Read in place. (A position past the end reads nothing: no
                // format reads anything there.)
                const auto fileBytes = spans.spanAt (indexNow[name]);
                auto stream = std::make_unique<juce::MemoryInputStream> (static_cast<const char*> (archive.getData()) + fileBytes.start,
                                                                         fileBytes.length, false);

                std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

                if (reader == nullptr)
                {
                    if (finishBatch())
                    {
                        juce::Logger::writeToLog ("Could not load track from file " + name);
                        warn (tarnwick::LoadWarning::damagedSampleFile);
                    }

                    return false;
                }

                auto& entry = bank[note];
                const bool withinFileLimits = reader->numChannels > 0 && reader->numChannels <= maxChannelsPerFile
                                              && reader->lengthInSamples >= 0 && reader->lengthInSamples <= maxFramesPerFile;
                // (Worked out only within those limits, where it cannot overflow.)
                const auto claimedBytes = withinFileLimits ? (juce::int64) reader->numChannels * reader->lengthInSamples
                                                                 * (juce::int64) sizeof (float)
                                                           : (juce::int64) 0;

                // The budget covers everything the banks hold, not just this
                // load: entries outside this instrument's range keep what
                // earlier loads put there, and so do the entries of this range
                // not refilled yet. This entry's own content is about to go.
                auto bytesHeldByOthers = bytesHeldBy (legatoSamples, sustainSamples) - bytesHeldBy (entry);

                // Entries of the batch not decoded yet may still give their
                // bytes back (one found unusable is emptied): before refusing
                // this one, decode them, as a load one file at a time would
                // have done by now.
                if (withinFileLimits && claimedBytes > maxBankBytes - bytesHeldByOthers && ! batch.empty())
                {
                    if (! finishBatch())
                        return false;

                    bytesHeldByOthers = bytesHeldBy (legatoSamples, sustainSamples) - bytesHeldBy (entry);
                }

                if (! withinFileLimits || claimedBytes > maxBankBytes - bytesHeldByOthers)
                {
                    entry = juce::AudioBuffer<float>();
                    batch.push_back ({ name, FileOutcome::unusable, nullptr, nullptr });
                    continue;
                }

                const auto length = (int) reader->lengthInSamples;

                entryBeingFilled = &entry;

                if (auto& hook = loaderHook())
                    hook (name);

                entry.clear();
                entry.setSize ((int) reader->numChannels, length);
                batch.push_back ({ name, FileOutcome::loaded, std::move (reader), &entry });
                entryBeingFilled = nullptr;
            }
        }

        if (! finishBatch())
            return false;
    }
    catch (const std::bad_alloc&)
    {
        // A buffer whose allocation failed keeps its old channel pointers to
        // storage it has already freed: take it back to an empty buffer
        // (which allocates nothing).
        if (entryBeingFilled != nullptr)
            *entryBeingFilled = juce::AudioBuffer<float>();

        // Memory ran out while the archive was read: the load fails all the
        // same (taking the instrument away allocates nothing).
        if (! takenAway)
            takeInstrumentAway (instrumentIndex);

        // The files taken before this one are read, as they would have been.
        if (finishBatch())
            juce::Logger::writeToLog ("Out of memory loading file " + fileBeingRead);

        warn (tarnwick::LoadWarning::outOfMemory);
        return false;
    }

    // The load is complete, but notes whose files are unusable, or missing
    // from the index, are silent. One warning says so: with both, the damaged
    // one, the graver fault (the file was changed, not just cut short), which
    // the same reinstall mends.
    if (filesUnusable)
        warn (tarnwick::LoadWarning::unusableSampleFiles);
    else if (filesMissing)
        warn (tarnwick::LoadWarning::missingSampleFiles);

    // Publish: every bank write above (the decoding threads' among them, all
    // joined) happens-before the audio thread's acquire load that sees this.
    instrumentLoaded.store (true, std::memory_order_release);
    instrumentLoading.store (false, std::memory_order_release);
    return true;
}
