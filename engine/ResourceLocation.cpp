// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/OstrelAudioProcessor.h"
#include "engine/ResourceLocation.h"

namespace
{
    juce::File& resourcesFolderOverride()
    {
        // A function-local static, made on first use; the default juce::File() means no override
        // is set.
        static juce::File folder;
        return folder;
    }
}

void tarnwick::setResourcesFolderForTesting (const juce::File& folder)
{
    resourcesFolderOverride() = folder;
}

juce::File OstrelAudioProcessor::getResourcesFolder()
{
    // A folder set for testing wins; otherwise the Resources folder beside the running executable
    // is used.
    if (resourcesFolderOverride() != juce::File())
        return resourcesFolderOverride();

    return juce::File::getSpecialLocation (juce::File::invokedExecutableFile)
               .getParentDirectory()
               .getChildFile ("Resources");
}
