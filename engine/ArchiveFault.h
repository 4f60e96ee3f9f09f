// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/InstrumentInfo.h"

#include <juce_core/juce_core.h>

/*  An archive file that is there but cannot be used is met like a missing
    one: a warning that says what is wrong and asks to reinstall. At start-up
    the program then ends, as it does without an archive; a load that finds
    the file changed so meanwhile fails and warns, and the program goes on.
*/
namespace tarnwick
{
    enum class ArchiveFault
    {
        none,
        tooLarge,               // maxArchiveFileSize bytes or more
        unreadable,             // not a regular file, or it could not be opened
        empty,                  // no bytes at all
        notThisProgramsArchive  // its index names none of the instruments' sample files
                                // (random bytes, another container, another key)
    };

    /** The warning's text for an archive with this fault (none for none). */
    juce::String describeArchiveFault (ArchiveFault fault);

    /** True when the index names at least one sample file that an instrument
        of the table asks for. */
    bool indexNamesAnInstrumentFile (const juce::HashMap<juce::String, int>& index, const InstrumentTable& instruments);
}
