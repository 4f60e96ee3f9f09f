// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tarnwick::test
{
    /** Collects every log line while it lives. Read the lines only once the
        threads that log have ended. */
    class CapturingLogger : public juce::Logger
    {
    public:
        CapturingLogger() { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

        juce::StringArray lines;

    private:
        void logMessage (const juce::String& message) override { lines.add (message); }
    };
}
