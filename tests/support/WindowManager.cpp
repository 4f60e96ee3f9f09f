// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WindowManager.h"
#include "tests/support/RunningProgram.h"

#include <X11/Xlib.h>

namespace tarnwick::test
{
// Reports whether any window manager is already on the display; the constructor uses it both to
// skip starting openbox and to tell when openbox has taken over.
bool windowManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    // A window manager owns the WM_S0 selection of screen 0, so only the first screen is checked;
    // a missing display counts as no manager.
    const bool owned = XGetSelectionOwner (display, XInternAtom (display, "WM_S0", False)) != None;
    XCloseDisplay (display);
    return owned;
}

WindowManager::WindowManager()
{
    if (windowManagerRuns())
        return;

    manager = std::make_unique<RunningProgram> (juce::File ("/usr/bin/openbox"), juce::StringArray(),
                                                juce::StringArray { "--sm-disable" });

    // Polls every 50 ms, at most 200 times (about ten seconds), and stops early if openbox exits;
    // SetUp then asserts the outcome.
    for (int i = 0; i < 200 && manager->isRunning() && ! windowManagerRuns(); ++i)
        juce::Thread::sleep (50);
}

WindowManager::~WindowManager()
{
    // Only an openbox this object started is stopped; a window manager that was already running is
    // left alone.
    if (manager != nullptr)
    {
        manager->terminate();
        manager->waitForExit (std::chrono::seconds (10));
    }
}

void WindowManagerEnvironment::SetUp()
{
    manager = std::make_unique<WindowManager>();
    ASSERT_TRUE (windowManagerRuns()) << "no window manager runs on the display (is openbox installed?)";
}

void WindowManagerEnvironment::TearDown()
{
    manager.reset();
}
}
