// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick
{
    /** Tests only: makes getResourcesFolder() answer with this folder instead of
        the one beside the executable, so that each test can give the engine its
        own archive. Pass juce::File() to go back. Call it only while no engine
        exists. */
    void setResourcesFolderForTesting (const juce::File& folder);
}
