// SPDX-License-Identifier: GPL-3.0-or-later
// The controller link's platform calls: JUCE's MIDI input list and the
// standalone host's device manager.
#include "engine/ControllerPorts.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The shared code is compiled once for every plug-in format the project
// builds. The standalone host's holder class is declared only in its own
// header; its getInstance() looks at run time whether the program runs as the
// standalone application, and gives nothing otherwise.
#if JucePlugin_Build_Standalone
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace tarnwick
{
namespace
{
    class SystemControllerPorts final : public ControllerPorts
    {
    public:
        juce::Array<juce::MidiDeviceInfo> listInputs() override
        {
            return juce::MidiInput::getAvailableDevices();
        }

        bool hasHostDeviceManager() override
        {
            return deviceManager() != nullptr;
        }

        bool isInputEnabled (const juce::String& identifier) override
        {
            auto* manager = deviceManager();
            return manager != nullptr && manager->isMidiInputDeviceEnabled (identifier);
        }

        void enableInput (const juce::String& identifier) override
        {
            if (auto* manager = deviceManager())
                manager->setMidiInputDeviceEnabled (identifier, true);
        }

    private:
        static juce::AudioDeviceManager* deviceManager()
        {
           #if JucePlugin_Build_Standalone
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                return &holder->deviceManager;
           #endif

            return nullptr;
        }
    };
}

std::unique_ptr<ControllerPorts> ControllerPorts::createSystemPorts()
{
    return std::make_unique<SystemControllerPorts>();
}
}
