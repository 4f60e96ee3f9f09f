// SPDX-License-Identifier: GPL-3.0-or-later
// The slow random drift of pitch and breath.
#include "engine/OstrelAudioProcessor.h"

float OstrelAudioProcessor::nextRandomWalk() { return randomWalk; }
