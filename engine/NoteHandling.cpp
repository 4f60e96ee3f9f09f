// SPDX-License-Identifier: GPL-3.0-or-later
// Note on/off with legato voice allocation, controllers and the pitch wheel.
#include "engine/OstrelAudioProcessor.h"

void OstrelAudioProcessor::noteOn (int) {}
void OstrelAudioProcessor::noteOff (int) {}
void OstrelAudioProcessor::handleController (int, int) {}
void OstrelAudioProcessor::setPitchWheel (int) {}
int OstrelAudioProcessor::findFreeVoice() const noexcept { return -1; }
void OstrelAudioProcessor::resetVoices() {}
