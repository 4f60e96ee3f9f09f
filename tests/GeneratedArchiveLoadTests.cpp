// SPDX-License-Identifier: GPL-3.0-or-later
// Every instrument of the generated archive, loaded by the engine through its
// loading window and played: real recordings (negative samples, every length)
// rather than the small constant fixtures, so that the sanitizer build decodes
// them too.
#include <gtest/gtest.h>

#include "engine/InstrumentLoading.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FixtureArchive.h"

#include <cmath>
#include <iostream>

namespace
{
using namespace tarnwick::test;

TEST (GeneratedArchiveLoad, EveryInstrumentLoadsWholeAndPlays)
{
    const juce::File generated (TARNWICK_GENERATED_ARCHIVE);
    ASSERT_TRUE (generated.existsAsFile()) << generated.getFullPathName();

    ScopedResources resources;
    ASSERT_TRUE (generated.createSymbolicLink (resources.archiveFile(), true));

    CapturingLogger log;
    OstrelAudioProcessor engine;
    OstrelEngineTestAccess access { engine };
    engine.setRateAndBufferSizeDetails (48000.0, 512);

    for (int index = 0; index < tarnwick::numInstruments; ++index)
    {
        SCOPED_TRACE (index);
        engine.loadInstrument (index);

        ASSERT_TRUE (engine.instrumentLoaded.load());
        EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");

        const auto& info = engine.instruments[(size_t) index];
        juce::int64 bytes = 0;

        for (auto* bank : { access.legatoSamples(), access.sustainSamples() })
            for (int note = info.lowNote; note <= info.highNote; ++note)
            {
                EXPECT_EQ (bank[note].getNumChannels(), 4) << note;
                EXPECT_GT (bank[note].getNumSamples(), 22050) << note;
                bytes += (juce::int64) bank[note].getNumChannels() * bank[note].getNumSamples() * (juce::int64) sizeof (float);
            }

        std::cout << "instrument " << index << ": " << bytes / 1000000.0 << " MB in its banks\n";
        EXPECT_LT (bytes * 8, tarnwick::maxBankBytes); // the load budget's margin

        // A slurred run over the range, then a release: finite, audible output.
        juce::MidiBuffer midi;
        for (int note = info.lowNote, position = 0; note <= info.highNote; note += 7, position += 64)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);

        juce::AudioBuffer<float> block (2, 4096);
        engine.processBlock (block, midi);

        juce::MidiBuffer release;
        for (int note = info.lowNote; note <= info.highNote; note += 7)
            release.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        juce::AudioBuffer<float> tail (2, 4096);
        engine.processBlock (tail, release);

        EXPECT_GT (block.getMagnitude (0, 0, 4096), 0.0f);

        for (auto* buffer : { &block, &tail })
            for (int i = 0; i < 4096; ++i)
                ASSERT_TRUE (std::isfinite (buffer->getSample (0, i)) && std::isfinite (buffer->getSample (1, i))) << i;
    }
}
}
