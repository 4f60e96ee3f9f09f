// SPDX-License-Identifier: GPL-3.0-or-later
// The standalone program's application: JUCE's own standalone host (its
// window, plug-in holder, Options menu, device dialog and settings), with the
// settings file screened before the host opens it.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/QuitSignals.h"
#include "app/QuitTeardown.h"
#include "app/SettingsFileScreen.h"
#include "app/SettingsStorage.h"

// On a JUCE upgrade: diff this class against the new juce_StandaloneFilterApp.cpp, and re-check QuitTeardown.h against its JACK device.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "StandaloneApplication copies JUCE 7.0.5's standalone application: re-check it against this JUCE");

namespace tarnwick
{
/** What JUCE's StandaloneFilterApp does, step for step, except that
    initialise() first makes SIGTERM and SIGHUP quit as SIGINT does (see
    QuitSignals.h) and hands the settings file to
    setAsideDamagedSettingsFile, and that shutdown() saves the plug-in's
    state however the quit came (JUCE's host saves it only when the window
    asks to quit, not on an interrupt from the terminal), writes the settings
    file before any teardown, and closes the audio device itself, bounded in
    time (see QuitTeardown.h), and that the settings are kept by
    SettingsStorage, which writes a settings file that is a link to a regular
    file at its target (see SettingsStorage.h). JUCE reads the file when the
    window asks for the user settings, and parses XML values from it while
    the window's plug-in holder starts the audio devices, so this is the last
    moment before any of that. */
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";

        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    //==============================================================================
    void initialise (const juce::String&) override
    {
        // From here on a logout or a closed terminal reaches shutdown(), which
        // writes the settings.
        if (! quitOnTerminationSignals())
            juce::Logger::writeToLog ("SIGTERM and SIGHUP could not be set to quit the program; they end it without saving its settings");

        // A settings file that could not be moved aside is not handed to the
        // host at all: it runs with its defaults and saves nothing.
        const bool settingsUsable = setAsideDamagedSettingsFile (options.getDefaultFile());

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settingsUsable ? appProperties.getUserSettings() : nullptr,
            false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>());

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
        {
            // First everything the host writes as its window and holder go,
            // and to disk, so that nothing is lost whatever the audio device
            // does below. The close button has saved the state already
            // (systemRequestedQuit); an interrupt (SIGINT) reaches quit()
            // directly. Saving again writes the same instrument and reverb.
            auto& holder = *mainWindow->pluginHolder;
            holder.savePluginState();
            holder.saveAudioDeviceState();

            if (auto* settings = holder.settings.get())
            {
                settings->setValue ("windowX", mainWindow->getX());
                settings->setValue ("windowY", mainWindow->getY());
            }
        }

        appProperties.saveIfNeeded();

        if (mainWindow != nullptr)
        {
            // The engine leaves the audio path, then the device closes, while
            // the window and the engine still stand: a close that JACK would
            // not let end, ends the process instead (see QuitTeardown.h).
            auto& holder = *mainWindow->pluginHolder;
            holder.stopPlaying();
            closeAudioDeviceForQuit (holder.deviceManager, getApplicationReturnValue());
        }

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    //==============================================================================
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::PropertiesFile::Options options;
    SettingsStorage appProperties; // written through a link to a regular file
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
}

JUCE_CREATE_APPLICATION_DEFINE (tarnwick::StandaloneApplication)
