// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitTeardown.h"

#include <system_error>
#include <thread>

#include <unistd.h>

namespace tarnwick
{
namespace
{
    /** Writes a line to the standard error without stdio's lock: the thread
        that holds it may be the one that no longer moves. */
    void writeLineToStandardError (const char* text)
    {
        const auto length = std::char_traits<char>::length (text);
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, length);
    }
}

void startDetachedThread (std::function<void()> body)
{
    std::thread (std::move (body)).detach();
}

void endProcessAfter (std::chrono::milliseconds limit, int status, ThreadStart start)
{
    try
    {
        // Only the values are captured: the thread touches nothing that the
        // quitting program destroys.
        start ([limit, status]
        {
            std::this_thread::sleep_for (limit);
            writeLineToStandardError ("Tarnwick: the audio device did not close in time; the settings are saved, ending now\n");
            ::_exit (status);
        });
    }
    catch (const std::system_error&)
    {
        writeLineToStandardError ("Tarnwick: no thread could start to watch the audio device's close; the settings are saved, ending now\n");
        ::_exit (status);
    }
}

void closeAudioDeviceForQuit (juce::AudioDeviceManager& deviceManager, int status)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // JUCE's JACK device closes itself when the server shuts its client down
    // (on JACK's notification thread), and the device manager still holds it
    // as its current device. Its callback is still registered on the client,
    // so it must outlive the process.
    if (device->getTypeName() == "JACK" && ! device->isOpen())
    {
        juce::Logger::writeToLog ("The JACK server shut the program's client down; ending without closing it");
        ::_exit (status);
    }

    endProcessAfter (quitTeardownLimit, status);
    deviceManager.closeAudioDevice();
}
}
