// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the sounding voices into one span of the output.
#include "engine/OstrelAudioProcessor.h"

void OstrelAudioProcessor::renderVoices (juce::AudioBuffer<float>&, int, int) {}
void OstrelAudioProcessor::updateAirTarget() {}
void OstrelAudioProcessor::updateLayerWeights (float) {}
