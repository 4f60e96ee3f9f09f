// SPDX-License-Identifier: GPL-3.0-or-later
// What makes an archive file unusable, and how the program says so.
#include "engine/ArchiveFault.h"

namespace tarnwick
{
juce::String describeArchiveFault (ArchiveFault fault)
{
    switch (fault)
    {
        case ArchiveFault::none:                   return {};
        case ArchiveFault::tooLarge:               return "The resources file is too large to be the instrument archive. Please reinstall the application";
        case ArchiveFault::unreadable:             return "Cannot read resources file. Please reinstall the application";
        case ArchiveFault::empty:                  return "The resources file is empty. Please reinstall the application";
        case ArchiveFault::notThisProgramsArchive: return "The resources file is not this program's instrument archive. Please reinstall the application";
    }

    return {};
}

bool indexNamesAnInstrumentFile (const juce::HashMap<juce::String, int>& index, const InstrumentTable& instruments)
{
    for (const auto& instrument : instruments)
        for (int note = instrument.lowNote; note <= instrument.highNote; note += 2)
            for (const bool legato : { true, false })
                if (index.contains (sampleFileName (instrument.sampleSetId, legato, sampleFileNumber (note, instrument.lowNote))))
                    return true;

    return false;
}
}
