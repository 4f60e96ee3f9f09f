// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/OstrelAudioProcessor.h"

// The standalone host asks this for the one processor it runs; it owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstrelAudioProcessor();
}
