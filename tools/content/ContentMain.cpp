// SPDX-License-Identifier: GPL-3.0-or-later
/*  tarnwick-content: makes every instrument's sample files (the house voice
    synthesised, the others recorded from the SoundFont) and writes them as
    the enciphered archive the program reads.

      tarnwick-content <archive> [--flac-dir <folder>]

    --flac-dir also writes each sample file on its own, for listening. The
    output depends only on the sources and the SoundFont: every file is made
    independently of the others (the house voice from its own fixed seed, a
    recording by a synthesiser of its own), whatever thread makes it. */
#include "tools/content/SampleFiles.h"

#include "tools/archive/ArchiveWriter.h"

#include "ArchiveKey.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    int usage()
    {
        std::cerr << "usage: tarnwick-content <archive> [--flac-dir <folder>]\n";
        return 2;
    }
}

int main (int argc, char* argv[])
{
    juce::File archive, flacDir;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--flac-dir" && i + 1 < argc)
            flacDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (! arg.startsWith ("-") && archive == juce::File())
            archive = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return usage();
    }

    if (archive == juce::File())
        return usage();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto instruments = tarnwick::makeInstrumentTable();
    const auto files = tarnwick::content::allSampleFiles (instruments);

    std::vector<tarnwick::ArchiveEntry> entries (files.size());
    std::atomic<size_t> nextFile { 0 };
    std::atomic<bool> failed { false };

    const auto work = [&]
    {
        for (auto i = nextFile++; i < files.size(); i = nextFile++)
        {
            entries[i] = { files[i].name, tarnwick::content::makeSampleFile (files[i], instruments) };

            if (entries[i].data.isEmpty())
                failed = true;
        }
    };

    std::vector<std::thread> workers;
    const auto numWorkers = juce::jlimit (1u, 16u, std::thread::hardware_concurrency());

    for (unsigned int w = 0; w < numWorkers; ++w)
        workers.emplace_back (work);

    for (auto& w : workers)
        w.join();

    if (failed)
    {
        std::cerr << "tarnwick-content: could not make a sample file (is the SoundFont " << tarnwick::content::soundFontPath() << " there?)\n";
        return 1;
    }

    if (flacDir != juce::File())
    {
        flacDir.createDirectory();

        for (const auto& e : entries)
            if (! flacDir.getChildFile (e.name).replaceWithData (e.data.getData(), e.data.getSize()))
            {
                std::cerr << "tarnwick-content: cannot write " << flacDir.getChildFile (e.name).getFullPathName() << "\n";
                return 1;
            }
    }

    archive.getParentDirectory().createDirectory();

    if (! tarnwick::writeArchive (archive, entries, tarnwick::archiveKeyText))
    {
        std::cerr << "tarnwick-content: cannot write " << archive.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "tarnwick-content: " << entries.size() << " sample files, "
              << juce::File::descriptionOfSizeInBytes (archive.getSize()) << ", "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s -> "
              << archive.getFullPathName() << "\n";
    return 0;
}
