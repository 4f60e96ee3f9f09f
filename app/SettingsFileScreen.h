// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/*  The standalone host opens its settings file before any of the program's
    own code runs: a FIFO there blocks the start for good, and text that JUCE's
    XML reader cannot take (see SettingsText.h) crashes or hangs every start.
    The program's application class screens the file first and moves a damaged
    one aside, so the host starts with its defaults.
*/
namespace tarnwick
{
    /** The largest settings file the host may read. The host's own file is
        about a kilobyte (the device set-up, the engine's state of under a
        hundred bytes in base 64, the window's place); 1 MiB is a thousand
        times that and still a moment's work to look through. */
    constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

    /** Why the host must not read the settings file at this path, or an empty
        string when it may (also when there is none). Refused: anything that
        is not a regular file (a symbolic link is followed), a file that may
        not be read (the host would start with its defaults and, at its first
        save, put them in its place), a file larger than maxSettingsFileBytes,
        and text that findSettingsTextFault refuses. The
        file is opened without blocking, and its type and size are taken from
        the open descriptor, so what is checked is what is read. */
    juce::String findSettingsFileFault (const juce::File& file);

    /** Screens the settings file before the host opens it. A file the host
        must not read is renamed to "<name>.damaged" (or, when that is taken,
        a free name beside it) and the reason is logged. False only when such
        a file could not be moved: the host must then run without it. Message
        thread, before the host opens the file. */
    bool setAsideDamagedSettingsFile (const juce::File& file);
}
