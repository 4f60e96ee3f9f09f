// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <functional>

/*  Closing the audio device as the program quits. With JACK, that close can
    wait for ever or leave a callback behind on freed memory, after the whole
    process has been stalled for a while (Ctrl+Z, a debugger, a machine
    swapping hard):
    - JUCE's JACK device registers an xrun callback, so the server sends the
      client a notification at every cycle it misses. After a stall of a
      second or more, the server's request thread and the client's library
      can be left each waiting for the other; the next request, jack_deactivate
      in the device's close(), then waits for an answer that never comes (the
      library reads it without a time limit). A client without an xrun
      callback closes at once after the same stall.
    - When the server shuts the client down instead, JUCE's device forgets its
      client and marks itself closed, but its process callback stays
      registered on that client, which it never deactivates or closes:
      freeing the device leaves JACK's process thread a pointer to freed
      memory.
    The application therefore writes its settings before anything here runs,
    and the quit is bounded whatever JACK does.
*/
namespace tarnwick
{
    /** How long the teardown of a quit may take once the settings are on
        disk. A healthy JACK client closes in well under half a second. */
    constexpr std::chrono::milliseconds quitTeardownLimit { 3000 };

    /** Starts a thread that runs `body` and is detached; throws
        std::system_error, as std::thread does, when no thread can start (the
        user's process limit is reached). */
    void startDetachedThread (std::function<void()> body);

    /** How endProcessAfter starts its thread: startDetachedThread, or in a
        test a stand-in that fails. */
    using ThreadStart = void (*) (std::function<void()>);

    /** Ends the process with `status` when it is still running `limit` from
        now. Starts a detached thread that only sleeps, then calls _exit: no
        destructor or exit handler runs, so this is only for a quit whose
        settings are on disk already. When no thread can start, nothing would
        bound what follows, so the process ends here at once with `status`:
        the settings are saved, and the kernel and the JACK server release
        the audio device of a process that has ended. Message thread, once. */
    void endProcessAfter (std::chrono::milliseconds limit, int status, ThreadStart start = startDetachedThread);

    /** Closes the current audio device of a quitting program, before the
        host's window and device manager are destroyed; the caller has taken
        the engine off the device first. A JACK device that the server has
        shut down is not freed: the process ends here with `status`. Any
        other device is closed and freed, within quitTeardownLimit (see
        endProcessAfter). Message thread. */
    void closeAudioDeviceForQuit (juce::AudioDeviceManager& deviceManager, int status);
}
