// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tarnwick::test
{
    /** While it lives, closes every alert window with buttons that becomes
        modal (as a user would: the return key on its default button) and
        records its title and text. Windows without buttons, such as the
        loading window, are left to close themselves. Message thread only. */
    class ModalDismisser : private juce::Timer
    {
    public:
        struct Seen
        {
            juce::String title;
            juce::String message;
        };

        ModalDismisser();
        ~ModalDismisser() override;

        /** Every alert window created while this lives, in order. */
        const std::vector<Seen>& seen() const noexcept { return windows; }

        /** Alert windows closed so far. */
        int dismissed() const noexcept { return numDismissed; }

    private:
        // Alert windows do not expose their text, so the look-and-feel that
        // builds them records it.
        struct RecordingLookAndFeel : juce::LookAndFeel_V4
        {
            explicit RecordingLookAndFeel (std::vector<Seen>& s) : log (s) {}

            juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3, juce::MessageBoxIconType icon,
                                                  int numButtons, juce::Component* associated) override
            {
                log.push_back ({ title, message });
                return juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3,
                                                                icon, numButtons, associated);
            }

            std::vector<Seen>& log;
        };

        void timerCallback() override;

        std::vector<Seen> windows;
        RecordingLookAndFeel lookAndFeel { windows };
        int numDismissed = 0;
    };
}
