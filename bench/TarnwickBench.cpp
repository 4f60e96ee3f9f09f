// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the audio callback and of an instrument load.
//
// processBlock at 44,100 Hz in 512-frame blocks: one sustained note, a legato
// crossfade in progress, and all 100 voices sounding. Each reports frames per
// second (items/s), its real-time factor "rtf": CPU time per block divided
// by the block's duration (512 / 44,100 s); 0.01 (printed "10m") means the
// block costs 1 % of the time the device gives it; and "ns/voice-sample": CPU
// time per sounding voice and output frame, the renderer's cost per voice.
//
// Every processBlock figure includes the reverb at its default amount (the
// convolution runs last in every block). The "worst_of_10000" runs render
// 10,000 blocks and also report the slowest block's time over the block's
// duration: "worst" in thread CPU time, "worst_wall" in elapsed time (which
// includes any time the machine gave to other work).
//
// Loading and start-up, from the generated archive beside the program, and
// from a second archive given with --reference_archive=<file> (for example
// one made by an earlier build), side by side in the same run:
//  - "load/instrument_N": one instrument's load as the loader thread does it
//    (no window, no progress): the whole archive read and deciphered, then
//    every sample file of the instrument decoded into the banks;
//  - "startup/engine": the engine's constructor, which reads the whole
//    archive and deciphers what its index takes (the part of start-up before
//    the window that depends on the archive);
//  - "decipher/juce_blowfish" and "decipher/parallel": the whole-file
//    decipher alone, as juce::BlowFish does it block after block and as the
//    engine does it over the cores, on the file's bytes already in memory.
#include "tests/support/FilledEngine.h"
#include "engine/ArchiveCipher.h"
#include "engine/ResourceLocation.h"

#include "ArchiveKey.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace tarnwick::test;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    /** CPU time of the calling thread, in seconds. */
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    /** Runs the timed loop and reports frames per second, the real-time
        factor (a plain ratio: CPU time over audio time) and the CPU time per
        frame of each of the sounding voices. */
    template <typename RenderOneBlock>
    void runBlocks (benchmark::State& state, int soundingVoices, RenderOneBlock&& renderOneBlock)
    {
        const double cpuStart = threadCpuSeconds();

        for (auto _ : state)
            renderOneBlock();

        const double cpuSeconds = threadCpuSeconds() - cpuStart;
        const double audioSeconds = (double) state.iterations() * blockSize / rate;

        const double voiceSamples = (double) state.iterations() * blockSize * soundingVoices;

        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["rtf"] = audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0;
        state.counters["ns/voice-sample"] = voiceSamples > 0.0 ? cpuSeconds * 1.0e9 / voiceSamples : 0.0;
    }

    void render (OstrelAudioProcessor& engine, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
    {
        engine.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    void processBlockSustainedNote (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        auto start = makeMidi ({ { 0, on (60) } });
        juce::MidiBuffer none;
        engine->processBlock (audio, start);

        runBlocks (state, 1, [&] { render (*engine, audio, none); });
    }

    void processBlockLegatoCrossfade (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        OstrelEngineTestAccess access { *engine };
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer none;

        auto first = makeMidi ({ { 0, on (60) } });
        engine->processBlock (audio, first);
        auto second = makeMidi ({ { blockSize - 1, on (64) } });
        engine->processBlock (audio, second);

        // Two voices half-way through the crossfade; their gains are put back
        // before every block so the crossfade never ends.
        Voice* out = nullptr;
        Voice* in = nullptr;
        for (auto& voice : access.voices())
        {
            if (voice.state == Voice::fadingOut) out = &voice;
            if (voice.state == Voice::fadingIn) in = &voice;
        }

        if (out == nullptr || in == nullptr)
        {
            state.SkipWithError ("the legato note-on started no crossfade");
            return;
        }

        const float outStep = out->gainStep;
        const float inStep = in->gainStep;

        runBlocks (state, 2, [&]
        {
            out->state = Voice::fadingOut;
            out->gain = 0.5f;
            out->gainStep = outStep * 0.01f;
            in->state = Voice::fadingIn;
            in->gain = 0.5f;
            in->gainStep = inStep * 0.01f;
            render (*engine, audio, none);
        });
    }

    /** Every voice playing its own note (both notes of each pair, so half
        take the semitone-up path), at spread-out read positions. */
    void setEveryVoicePlaying (OstrelEngineTestAccess& access)
    {
        const int low = access.currentLowNote();
        const int range = access.currentHighNote() - low + 1;
        int index = 0;

        for (auto& voice : access.voices())
        {
            voice.note = low + index % range;
            voice.sample = &access.sustainSamples()[voice.note];
            voice.position = (double) ((index * 997) % filledSampleFrames);
            voice.state = Voice::playing;
            voice.gain = 1.0f;
            voice.gainStep = 0.0f;
            ++index;
        }
    }

    void processBlockAllVoices (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        OstrelEngineTestAccess access { *engine };
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer none;

        setEveryVoicePlaying (access);

        runBlocks (state, (int) std::size (access.voices()), [&] { render (*engine, audio, none); });
    }

    /** Like runBlocks, and also reports the slowest block over the block's
        duration: in thread CPU time ("worst") and in elapsed time ("worst_wall"). */
    template <typename RenderOneBlock>
    void runBlocksWithWorst (benchmark::State& state, int soundingVoices, RenderOneBlock&& renderOneBlock)
    {
        const double blockSeconds = blockSize / rate;
        double worstCpu = 0.0;
        double worstWall = 0.0;

        runBlocks (state, soundingVoices, [&]
        {
            const double cpuStart = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            renderOneBlock();
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
            worstCpu = juce::jmax (worstCpu, threadCpuSeconds() - cpuStart);
            worstWall = juce::jmax (worstWall, wall.count());
        });

        state.counters["worst"] = worstCpu / blockSeconds;
        state.counters["worst_wall"] = worstWall / blockSeconds;
    }

    /** The engine's convolution installs the room from its own thread: waits
        (bounded) until it is in place, so the figures include the whole room. */
    bool roomInPlace (OstrelAudioProcessor& engine)
    {
        OstrelEngineTestAccess access { engine };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (access.reverb()->getCurrentIRSize() != 87116)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            access.applyReverb (silence);
        }

        return true;
    }

    void processBlockSustainedNoteWorst (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        if (! roomInPlace (*engine))
            return state.SkipWithError ("the room's response never arrived");

        juce::AudioBuffer<float> audio (2, blockSize);
        auto start = makeMidi ({ { 0, on (60) } });
        juce::MidiBuffer none;
        engine->processBlock (audio, start);

        runBlocksWithWorst (state, 1, [&] { render (*engine, audio, none); });
    }

    void processBlockAllVoicesWorst (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        if (! roomInPlace (*engine))
            return state.SkipWithError ("the room's response never arrived");

        OstrelEngineTestAccess access { *engine };
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer none;
        setEveryVoicePlaying (access);

        runBlocksWithWorst (state, (int) std::size (access.voices()), [&] { render (*engine, audio, none); });
    }

    /** The reverb alone on a stereo block of noise: its share of a block. */
    void applyReverbAlone (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        if (! roomInPlace (*engine))
            return state.SkipWithError ("the room's response never arrived");

        OstrelEngineTestAccess access { *engine };
        juce::AudioBuffer<float> noise (2, blockSize), audio (2, blockSize);
        juce::Random random (7);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

        runBlocksWithWorst (state, 0, [&]
        {
            audio.makeCopyOf (noise, true);
            access.applyReverb (audio);
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        });
    }

    void loadInstrument (benchmark::State& state, juce::File archive, int instrument)
    {
        tarnwick::setResourcesFolderForTesting (archive.getParentDirectory());
        {
            OstrelAudioProcessor engine;
            OstrelEngineTestAccess access { engine };
            bool loaded = true;

            for (auto _ : state)
                loaded = access.fillSampleBanks (instrument, [] (double) {}) && loaded;

            if (! loaded)
                state.SkipWithError ("the archive did not load completely");

            state.SetBytesProcessed (state.iterations() * archive.getSize());
        }
        tarnwick::setResourcesFolderForTesting ({});
    }

    void constructEngine (benchmark::State& state, juce::File archive)
    {
        tarnwick::setResourcesFolderForTesting (archive.getParentDirectory());

        for (auto _ : state)
        {
            OstrelAudioProcessor engine;
            benchmark::DoNotOptimize (&engine);
        }

        state.SetBytesProcessed (state.iterations() * archive.getSize());
        tarnwick::setResourcesFolderForTesting ({});
    }

    /** The whole file deciphered, from a fresh copy of its bytes each time. */
    template <typename Decipher>
    void decipherFile (benchmark::State& state, const juce::File& archive, Decipher&& decipher)
    {
        juce::MemoryBlock file;
        archive.loadFileAsData (file);
        juce::MemoryBlock block (file.getSize());

        for (auto _ : state)
        {
            state.PauseTiming();
            block.setSize (file.getSize());
            std::memcpy (block.getData(), file.getData(), file.getSize());
            state.ResumeTiming();

            decipher (block);
            benchmark::DoNotOptimize (block.getData());
        }

        state.SetBytesProcessed (state.iterations() * (juce::int64) file.getSize());
    }

    /** Registers the loading and start-up figures of one archive, the names
        ending in `suffix`. */
    void registerArchiveBenchmarks (const juce::File& archive, const std::string& suffix)
    {
        for (int instrument = 0; instrument < tarnwick::numInstruments; ++instrument)
            benchmark::RegisterBenchmark (("load/instrument_" + std::to_string (instrument) + suffix).c_str(),
                                          loadInstrument, archive, instrument)
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime();

        benchmark::RegisterBenchmark (("startup/engine" + suffix).c_str(), constructEngine, archive)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();

        const juce::String key (tarnwick::archiveKeyText);

        benchmark::RegisterBenchmark (("decipher/juce_blowfish" + suffix).c_str(), [archive, key] (benchmark::State& state)
        {
            const juce::BlowFish cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
            decipherFile (state, archive, [&] (juce::MemoryBlock& block) { cipher.decrypt (block); });
        })->Unit (benchmark::kMillisecond)->UseRealTime();

        benchmark::RegisterBenchmark (("decipher/parallel" + suffix).c_str(), [archive, key] (benchmark::State& state)
        {
            decipherFile (state, archive, [&] (juce::MemoryBlock& block) { tarnwick::decipherInParallel (block, key); });
        })->Unit (benchmark::kMillisecond)->UseRealTime();
    }
}

BENCHMARK (processBlockSustainedNote)->Name ("processBlock/44100Hz/512/sustained_note");
BENCHMARK (processBlockLegatoCrossfade)->Name ("processBlock/44100Hz/512/legato_crossfade");
BENCHMARK (processBlockAllVoices)->Name ("processBlock/44100Hz/512/all_100_voices");
BENCHMARK (processBlockSustainedNoteWorst)->Name ("processBlock/44100Hz/512/sustained_note/worst_of_10000")->Iterations (10000);
BENCHMARK (processBlockAllVoicesWorst)->Name ("processBlock/44100Hz/512/all_100_voices/worst_of_10000")->Iterations (10000);
BENCHMARK (applyReverbAlone)->Name ("applyReverb/44100Hz/512/stereo_noise")->Iterations (10000);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Our one option, taken out before Google Benchmark reads the rest.
    juce::File reference;
    std::vector<char*> arguments;
    const std::string referenceOption = "--reference_archive=";

    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp (argv[i], referenceOption.c_str(), referenceOption.size()) == 0)
            reference = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i] + referenceOption.size());
        else
            arguments.push_back (argv[i]);
    }

    const juce::File archive (TARNWICK_GENERATED_ARCHIVE);

    if (archive.existsAsFile())
        registerArchiveBenchmarks (archive, "");
    else
        std::fprintf (stderr, "load, startup and decipher skipped: no generated archive at %s\n",
                      archive.getFullPathName().toRawUTF8());

    if (reference.existsAsFile())
    {
        // The engine reads an archive by its fixed name in its resources folder.
        if (reference.getFileName() != archive.getFileName())
            std::fprintf (stderr, "--reference_archive: the file must be named %s\n", archive.getFileName().toRawUTF8());
        else
            registerArchiveBenchmarks (reference, "/reference");
    }
    else if (reference != juce::File())
        std::fprintf (stderr, "--reference_archive: no file at %s\n", reference.getFullPathName().toRawUTF8());

    int count = (int) arguments.size();
    benchmark::Initialize (&count, arguments.data());

    if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
