// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace tarnwick
{
    /** The platform calls of the controller link, behind one small interface
        so that tests can stand in for MIDI hardware and the host: listing the
        system's MIDI inputs, and enabling one in the standalone host's audio
        device manager. Message thread only. */
    class ControllerPorts
    {
    public:
        virtual ~ControllerPorts() = default;

        /** The system's MIDI inputs, in the system's order. */
        virtual juce::Array<juce::MidiDeviceInfo> listInputs() = 0;

        /** Whether a host device manager exists to enable inputs in: false
            when the engine does not run inside JUCE's standalone host. */
        virtual bool hasHostDeviceManager() = 0;

        /** Host device manager: is the input with this identifier enabled?
            Call only when hasHostDeviceManager() is true. */
        virtual bool isInputEnabled (const juce::String& identifier) = 0;

        /** Host device manager: opens and enables the input. An input that
            cannot be opened stays disabled; nothing is reported. Call only
            when hasHostDeviceManager() is true. */
        virtual void enableInput (const juce::String& identifier) = 0;

        /** The real thing: juce::MidiInput and the device manager of JUCE's
            standalone plug-in holder. */
        static std::unique_ptr<ControllerPorts> createSystemPorts();
    };
}
