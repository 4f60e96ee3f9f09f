// SPDX-License-Identifier: GPL-3.0-or-later
// Compile this file into a test executable that opens windows under a bare X
// server (Xvfb without a window manager).
//
// JUCE 7.0.5 looks up the window-manager atoms (WM_STATE,
// _NET_WM_WINDOW_TYPE, ...) "only if they exist". On a server where no window
// manager ever interned them they come back as None, and JUCE then sends
// requests naming atom None (ChangeProperty, GetProperty); the server refuses
// them with BadAtom and Xlib's default error handler ends the process as soon
// as the first window appears. A desktop always has them, so this interns
// them before main() runs, on a connection that stays open for the life of the
// process (the server forgets its atoms when its last client leaves).
#include <X11/Xlib.h>

namespace
{
    bool internWindowManagerAtoms()
    {
        static Display* const display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false; // no display: the tests that need one will say so

        static const char* const names[] = {
            "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
            "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
            "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
        };

        for (const auto* name : names)
            XInternAtom (display, name, False);

        XSync (display, False);
        return true;
    }

    [[maybe_unused]] const bool atomsInterned = internWindowManagerAtoms();
}
