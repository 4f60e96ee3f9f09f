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
// The load reads instrument 0 from the generated archive beside the program
// (no window, no progress), as the loader thread does.
#include "tests/support/FilledEngine.h"
#include "engine/ResourceLocation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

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

    void processBlockAllVoices (benchmark::State& state)
    {
        FilledEngine engine (rate, blockSize);
        OstrelEngineTestAccess access { *engine };
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer none;

        const int low = access.currentLowNote();
        const int range = access.currentHighNote() - low + 1;
        int index = 0;

        // Every voice playing its own note (both notes of each pair, so half
        // take the semitone-up path), at spread-out read positions.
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

        runBlocks (state, (int) std::size (access.voices()), [&] { render (*engine, audio, none); });
    }

    void loadInstrument (benchmark::State& state, juce::File archive)
    {
        tarnwick::setResourcesFolderForTesting (archive.getParentDirectory());
        {
            OstrelAudioProcessor engine;
            OstrelEngineTestAccess access { engine };
            bool loaded = true;

            for (auto _ : state)
                loaded = access.fillSampleBanks (0, [] (double) {}) && loaded;

            if (! loaded)
                state.SkipWithError ("the generated archive did not load completely");

            state.SetBytesProcessed (state.iterations() * archive.getSize());
        }
        tarnwick::setResourcesFolderForTesting ({});
    }
}

BENCHMARK (processBlockSustainedNote)->Name ("processBlock/44100Hz/512/sustained_note");
BENCHMARK (processBlockLegatoCrossfade)->Name ("processBlock/44100Hz/512/legato_crossfade");
BENCHMARK (processBlockAllVoices)->Name ("processBlock/44100Hz/512/all_100_voices");

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File archive (TARNWICK_GENERATED_ARCHIVE);

    if (archive.existsAsFile())
        benchmark::RegisterBenchmark ("load/instrument_0", loadInstrument, archive)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
    else
        std::fprintf (stderr, "load/instrument_0 skipped: no generated archive at %s\n",
                      archive.getFullPathName().toRawUTF8());

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
