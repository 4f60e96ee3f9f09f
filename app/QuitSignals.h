// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/*  JUCE's standalone runtime turns SIGINT (Ctrl+C in the terminal) into the
    application's quit, which writes the settings before the program ends.
    It leaves every other signal at its default, which ends the process at
    once: a logout, a shutdown or `kill` (SIGTERM) and the closing of the
    terminal the program runs in (SIGHUP) would lose the settings. These two
    are turned into the same quit.

    The handler only writes one byte into a pipe (write() is safe in a signal
    handler). JUCE's Linux event loop watches the pipe's other end, and its
    callback, on the message thread, asks the application to quit just as
    JUCE does for SIGINT.
*/
namespace tarnwick
{
    /** Makes SIGTERM and SIGHUP quit the application as SIGINT does. A signal
        that the program was started with ignored (as `nohup` ignores SIGHUP)
        stays ignored. False when the pipe could not be made (both signals
        keep their defaults) or a handler could not be installed (that signal
        keeps its default). Message thread,
        once, after JUCE's message manager exists and before anything the
        settings would miss has happened (the application's initialise). */
    bool quitOnTerminationSignals();
}
