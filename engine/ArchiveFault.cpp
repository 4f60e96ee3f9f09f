// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps the archive or a load from it from being used, and how the program says so.
#include "engine/ArchiveFault.h"

namespace tarnwick
{
juce::String describeArchiveFault (ArchiveFault fault)
{
    // Maps each fault to the warning's text, every one but none ending with the request to
    // reinstall.
    switch (fault)
    {
        case ArchiveFault::none:                   return {};
        case ArchiveFault::missing:                return "Cannot find resources file. Please reinstall the application";
        case ArchiveFault::tooLarge:               return "The resources file is too large to be the instrument archive. Please reinstall the application";
        case ArchiveFault::unreadable:             return "Cannot read resources file. Please reinstall the application";
        case ArchiveFault::empty:                  return "The resources file is empty. Please reinstall the application";
        case ArchiveFault::notThisProgramsArchive: return "The resources file is not this program's instrument archive. Please reinstall the application";
    }

    // A value outside the enumerators, as from a cast, falls out of the switch and gets the empty
    // text, as none does.
    return {};
}

juce::String describeLoadWarning (LoadWarning warning)
{
    // Only the memory and thread failures ask the player to choose the instrument again; every
    // other warning asks for a reinstall.
    switch (warning)
    {
        case LoadWarning::none:                return {};
        case LoadWarning::damagedSampleFile:   return "The instrument could not be loaded: the resources file is damaged. Please reinstall the application";
        case LoadWarning::missingSampleFiles:  return "The resources file is incomplete: some notes of the instrument are missing and stay silent. Please reinstall the application";
        case LoadWarning::unusableSampleFiles: return "The resources file is damaged: some notes of the instrument cannot be played and stay silent. Please reinstall the application";
        case LoadWarning::outOfMemory:         return "The instrument could not be loaded: there is not enough memory. Please close other applications and choose the instrument again";
        case LoadWarning::loaderNotStarted:    return "The instrument could not be loaded: the system cannot start another task. Please close other applications and choose the instrument again";
    }

    // As above, an unknown value gives the empty text.
    return {};
}

bool indexNamesAnInstrumentFile (const juce::HashMap<juce::String, int>& index, const InstrumentTable& instruments)
{
    // Looks only at every second note from lowNote to highNote, under both its legato and its
    // other name, and returns at the first name the index holds: lowNote 40 and highNote 45 try
    // notes 40, 42 and 44, at most six names.
    for (const auto& instrument : instruments)
        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
            for (const bool legato : { true, false })
                if (index.contains (sampleFileName (instrument.sampleSetId, legato, sampleFileNumber (note, instrument.lowNote))))
                    return true;

    // An empty table, or an index holding none of those names, gives false.
    return false;
}
}
