// SPDX-License-Identifier: GPL-3.0-or-later
// The host's save and restore of the engine's state: reverb amount and instrument.
#include "engine/OstrelAudioProcessor.h"
#include "engine/StateBlock.h"

// Message thread.
void OstrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tarnwick::writeStateBlock ({ reverbAmount.load (std::memory_order_relaxed), currentInstrument }, destData);
}

// Message thread. The host hands back whatever its settings file holds, so the
// block is untrusted: readStateBlock refuses anything it cannot read safely,
// and then nothing changes and no flag is raised.
void OstrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = tarnwick::readStateBlock (data, sizeInBytes);

    if (! state.has_value())
        return;

    setReverb (state->reverbAmount);

    // An index that names no instrument is not loaded: the engine keeps its
    // current instrument (and, at start-up, prepareToPlay loads that one).
    if (juce::isPositiveAndBelow (state->instrument, tarnwick::numInstruments))
        loadInstrument (state->instrument);

    reverbChanged.store (true, std::memory_order_relaxed);
    instrumentChanged.store (true, std::memory_order_relaxed);
}
