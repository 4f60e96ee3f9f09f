// SPDX-License-Identifier: GPL-3.0-or-later
// The host's save and restore of the engine's state: reverb amount and instrument.
#include "engine/OstrelAudioProcessor.h"
#include "engine/StateBlock.h"

#include <cmath>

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

    // The knob gives -100..100, and so must a restore: a damaged settings file
    // may carry any number, which would scale every output sample. A finite
    // amount outside the range takes its nearer end. A non-finite one (NaN,
    // an infinity, or a number beyond float's range, which the reader makes
    // infinite) is left to setReverb, which counts it as the default.
    auto amount = state->reverbAmount;

    if (std::isfinite (amount))
        amount = juce::jlimit (-100.0f, 100.0f, amount);

    setReverb (amount);

    // An index that names no instrument is not loaded: the engine keeps its
    // current instrument (and, at start-up, prepareToPlay loads that one).
    if (juce::isPositiveAndBelow (state->instrument, tarnwick::numInstruments))
        loadInstrument (state->instrument);

    reverbChanged.store (true, std::memory_order_relaxed);
    instrumentChanged.store (true, std::memory_order_relaxed);
}
