// SPDX-License-Identifier: GPL-3.0-or-later
// The controller link: once a second, while an instrument is loaded, find the
// wind controller's MIDI input and enable it in the host; warn once when it is
// missing.
#include "engine/OstrelAudioProcessor.h"

// Message thread, every 1000 ms from the end of construction.
void OstrelAudioProcessor::timerCallback()
{
    // Written by the loader at the end of a load; acquire pairs with its release.
    if (! instrumentLoaded.load (std::memory_order_acquire))
        return;

    const bool found = connectController();

    if (! found && ! connectionWarningShown)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Warning",
                                                "Brevisto is not connected",
                                                {}, nullptr, nullptr);

    connectionWarningShown = true;
}

// Message thread (timerCallback only).
bool OstrelAudioProcessor::connectController()
{
    const auto inputs = controllerPorts->listInputs();
    int match = -1;

    // Of several inputs with the name, the last one in the list is taken.
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs.getReference (i).name.equalsIgnoreCase (controllerPortName))
            match = i;

    if (match < 0)
        return false;

    // Without JUCE's standalone host there is no device manager to enable the
    // input in: the input is still reported as found.
    if (controllerPorts->hasHostDeviceManager())
    {
        const auto identifier = inputs.getReference (match).identifier;

        if (! controllerPorts->isInputEnabled (identifier))
            controllerPorts->enableInput (identifier);
    }

    return true;
}
