// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGHUP turned into the application's quit, through a pipe.
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarnwick
{
namespace
{
    /** The pipe's write end, for the handler: set once before any handler is
        installed, then only read (in the signal's context, on any thread). */
    volatile sig_atomic_t quitPipeWriteEnd = -1;

    /** Runs in the signal's context: only async-signal-safe calls. */
    extern "C" void askForQuit (int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        // A full pipe already holds a request that the loop has not read yet.
        [[maybe_unused]] const auto written = ::write (quitPipeWriteEnd, &byte, 1);
        errno = savedErrno;
    }

    /** JUCE's event loop calls this on the message thread when the pipe can
        be read. */
    void quitOnRequest (int readEnd)
    {
        char bytes[64];

        while (::read (readEnd, bytes, sizeof (bytes)) > 0) {}

        juce::JUCEApplicationBase::quit();
    }

    /** Installs askForQuit for `signalNumber` unless the program was started
        with it ignored. */
    bool handle (int signalNumber)
    {
        struct sigaction current {};

        if (::sigaction (signalNumber, nullptr, &current) != 0)
            return false;

        if (current.sa_handler == SIG_IGN)
            return true;

        struct sigaction action {};
        action.sa_handler = askForQuit;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART; // calls the signal interrupts go on
        return ::sigaction (signalNumber, &action, nullptr) == 0;
    }
}

bool quitOnTerminationSignals()
{
    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    // Both ends stay open for the life of the process: a signal may come at
    // any moment until it ends.
    quitPipeWriteEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (ends[0], quitOnRequest);

    const bool terminate = handle (SIGTERM);
    const bool hangUp = handle (SIGHUP);
    return terminate && hangUp;
}
}
