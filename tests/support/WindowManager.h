// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small window manager on the test's X display, for the end-to-end tests:
// the real program runs as on a user's desktop, where the window manager
// gives each new window the focus and delivers a window's close button.

#include <gtest/gtest.h>

#include <memory>

namespace tarnwick::test
{
    class RunningProgram;

    /** True when a window manager runs on the display (it owns the screen's
        WM_S0 selection). */
    bool windowManagerRuns();

    /** Runs openbox on the display while it lives, unless a window manager
        runs there already (then that one is used). */
    class WindowManager
    {
    public:
        WindowManager();
        ~WindowManager();

    private:
        std::unique_ptr<RunningProgram> manager;
    };

    /** The window manager around all the tests of an executable; register it
        with ::testing::AddGlobalTestEnvironment. */
    struct WindowManagerEnvironment : ::testing::Environment
    {
        void SetUp() override;
        void TearDown() override;

        std::unique_ptr<WindowManager> manager;
    };
}
