// SPDX-License-Identifier: GPL-3.0-or-later
// Brings up JUCE's message manager on the main thread, so tests can drive
// timers, modal loops and windows (under Xvfb), then runs the tests.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
    /** A bare X server (Xvfb, no window manager) lacks the window-manager atoms
        that a desktop always has, and JUCE sets window properties with them.
        Interning them makes the test display behave like a desktop. The
        connection stays open: an X server that loses its last client resets
        and forgets its atoms. */
    /** The standalone program runs Xlib the way JUCE sets it up for a
        standalone application: thread support on, and X protocol errors (such
        as a query about a window that has just been destroyed) ignored rather
        than fatal. JUCE does that only when it runs a JUCEApplication, which a
        test program does not, so the tests do it themselves. */
    int ignoreXError (::Display*, XErrorEvent*) { return 0; }

    void setUpXlibLikeTheProgram()
    {
        XInitThreads();
        XSetErrorHandler (ignoreXError);
    }

    ::Display* internWindowManagerAtoms()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return nullptr; // no display: window tests will say so themselves

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

        XFlush (display);
        return display;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    setUpXlibLikeTheProgram();
    auto* display = internWindowManagerAtoms();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (display != nullptr)
        XCloseDisplay (display);

    return result;
}
