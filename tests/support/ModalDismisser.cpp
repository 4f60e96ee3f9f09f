// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ModalDismisser.h"

namespace tarnwick::test
{
ModalDismisser::ModalDismisser()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    startTimer (20);
}

ModalDismisser::~ModalDismisser()
{
    stopTimer();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ModalDismisser::timerCallback()
{
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

    if (alert == nullptr || alert->getNumButtons() == 0)
        return;

    // The return key presses the default button, as a user at the keyboard would.
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ++numDismissed;
}
}
