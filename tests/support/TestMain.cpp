// SPDX-License-Identifier: GPL-3.0-or-later
// Brings up JUCE's message manager on the main thread, so tests can drive
// timers, modal loops and windows (under Xvfb), then runs the tests.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
