// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/InstrumentInfo.h"

#include <juce_core/juce_core.h>

/*  What the program tells the player when its instrument archive, or a load
    from it, lets it down; every such text lives in ArchiveFault.cpp.

    An archive file that is missing, or there but unusable, is met with a
    warning that says what is wrong and asks to reinstall. At start-up the
    program then ends; a load that finds the file so meanwhile warns, keeps
    the instrument it had, and the program goes on. A load that cannot finish
    (a damaged sample file, too little memory, no thread to load on) leaves
    the instrument silent and warns; one that finishes with sample files it
    cannot play warns that the file is damaged, and one that finishes with
    sample files missing from the archive that it is incomplete.
*/
namespace tarnwick
{
    enum class ArchiveFault
    {
        none,
        missing,                // no file at the archive's path
        tooLarge,               // maxArchiveFileSize bytes or more
        unreadable,             // not a regular file, or it could not be opened
        empty,                  // no bytes at all
        notThisProgramsArchive  // its index names none of the instruments' sample files,
                                // or far more entries than they have (random bytes,
                                // another container, another key)
    };

    /** The warning's text for an archive with this fault (none for none). */
    juce::String describeArchiveFault (ArchiveFault fault);

    /** What a load that could use the archive has to tell the player. */
    enum class LoadWarning
    {
        none,
        damagedSampleFile,   // no format reads a sample file (its bytes, or its place in the index, are damaged)
        missingSampleFiles,  // the load finished, but the index lacks some of its files
        unusableSampleFiles, // the load finished, but some of its files hold nothing
                             // the renderer plays (their notes stay silent)
        outOfMemory,         // an allocation failed during the load
        loaderNotStarted     // no thread could be started for the load
    };

    /** The warning's text for a load that ended so (none for none). */
    juce::String describeLoadWarning (LoadWarning warning);

    /** True when the index names at least one sample file that an instrument
        of the table asks for. */
    bool indexNamesAnInstrumentFile (const juce::HashMap<juce::String, int>& index, const InstrumentTable& instruments);
}
