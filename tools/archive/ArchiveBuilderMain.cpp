// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-archive: packs sample files into an enciphered instrument archive.
//
//   tarnwick-archive --output <file> [--key <key>] --folder <dir>
//   tarnwick-archive --output <file> [--key <key>] <name>=<file> ...
//
// From a folder, every regular file in it (not in subfolders) is packed under
// its file name, in name order. From pairs, each file is packed under the name
// given. The key defaults to the one this build's program reads.
#include "tools/archive/ArchiveWriter.h"

#include "ArchiveKey.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace
{
    constexpr const char* toolName = "tarnwick-archive";

    void printUsage (std::ostream& out)
    {
        out << "Usage: " << toolName << " --output <file> [--key <key>] (--folder <dir> | <name>=<file> ...)\n"
               "  --output <file>  the archive to write (replaced if it exists)\n"
               "  --key <key>      cipher key: exactly 70 ASCII letters or digits\n"
               "                   (default: the key this build's program reads)\n"
               "  --folder <dir>   pack every regular file in <dir> under its file name\n"
               "  <name>=<file>    pack <file> under the entry name <name>\n";
    }

    // Returns exit status 1, so main can return its result directly.
    int fail (const juce::String& message)
    {
        std::cerr << toolName << ": error: " << message << "\n"
                  << "Run '" << toolName << " --help' for usage.\n";
        return 1;
    }

    bool isValidKey (const juce::String& key)
    {
        // containsOnly limits the key to ASCII letters and digits, so its 70 characters are also
        // 70 bytes.
        return key.length() == 70
            && key.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    }

    // Paths on the command line may be relative to the working directory.
    juce::File fileFromArgument (const juce::String& path)
    {
        // A relative path is resolved against the working directory; an absolute one is used as it
        // stands.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    struct Input
    {
        juce::String name;
        juce::File file;
    };

    struct Options
    {
        juce::String output, key, folder;
        std::vector<Input> pairs;
        bool help = false;
    };

    // Fills options from argv; returns an error message, or nothing on success.
    std::optional<juce::String> parseArguments (int argc, char* argv[], Options& options)
    {
        bool haveOutput = false, haveKey = false, haveFolder = false;

        for (int i = 1; i < argc; ++i)
        {
            const auto arg = juce::String::fromUTF8 (argv[i]);

            // Help ends parsing at once, so later arguments are not checked, and a missing
            // --output is not reported either.
            if (arg == "--help" || arg == "-h")
            {
                options.help = true;
                return {};
            }

            if (arg == "--output" || arg == "--key" || arg == "--folder")
            {
                if (i + 1 >= argc)
                    return arg + " needs a value";

                const auto value = juce::String::fromUTF8 (argv[++i]);
                // seen refers to the flag of whichever of the three options this is, so each
                // option is refused a second time on its own.
                auto& seen = arg == "--output" ? haveOutput : arg == "--key" ? haveKey : haveFolder;

                if (seen)
                    return arg + " given more than once";

                seen = true;
                (arg == "--output" ? options.output : arg == "--key" ? options.key : options.folder) = value;
                continue;
            }

            // This runs after the three known options are matched, so any other argument starting
            // with a dash is an error; an entry name cannot begin with a dash.
            if (arg.startsWith ("-"))
                return "unknown option '" + arg + "'";

            if (! arg.containsChar ('='))
                return "expected <name>=<file>, got '" + arg + "'";

            // The split is at the first '=', so a name cannot contain '=' but a path can: "a=b=c"
            // gives the name "a" and the path "b=c".
            const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
            const auto path = arg.fromFirstOccurrenceOf ("=", false, false);

            if (name.isEmpty() || path.isEmpty())
                return "expected <name>=<file>, got '" + arg + "'";

            options.pairs.push_back ({ name, fileFromArgument (path) });
        }

        if (! haveOutput || options.output.isEmpty())
            return juce::String ("--output <file> is required");

        // The flags are equal when both a folder and pairs were given, or when neither was;
        // exactly one source must remain.
        if (haveFolder == ! options.pairs.empty())
            return juce::String (haveFolder ? "give either --folder or <name>=<file> pairs, not both"
                                            : "nothing to pack: give --folder <dir> or <name>=<file> pairs");

        if (haveFolder && options.folder.isEmpty())
            return juce::String ("--folder needs a value");

        if (haveKey && ! isValidKey (options.key))
            return "the key must be exactly 70 ASCII letters or digits (got "
                   + juce::String (options.key.length()) + " characters)";

        return {};
    }

    // The folder's regular files in name order, leaving out the archive itself.
    std::optional<juce::String> listFolder (const juce::File& folder, const juce::File& output, std::vector<Input>& inputs)
    {
        if (! folder.isDirectory())
            return "'" + folder.getFullPathName() + "' is not a folder";

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
        // String::compare orders by character code, so "Snare.wav" sorts before "kick.wav".
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compare (b.getFileName()) < 0; });

        for (const auto& file : files)
            if (file != output)
                inputs.push_back ({ file.getFileName(), file });

        return {};
    }
}

int main (int argc, char* argv[])
{
    Options options;

    // Parse errors win, so with "--output x --bogus --help" the unknown option is reported rather
    // than the help text.
    if (const auto error = parseArguments (argc, argv, options))
        return fail (*error);

    if (options.help)
    {
        printUsage (std::cout);
        return 0;
    }

    const auto output = fileFromArgument (options.output);
    // options.key is empty only when --key was not given, because a given key has already been
    // checked for 70 characters.
    const auto key = options.key.isNotEmpty() ? options.key : juce::String (tarnwick::archiveKeyText);

    std::vector<Input> inputs;

    if (options.folder.isNotEmpty())
    {
        if (const auto error = listFolder (fileFromArgument (options.folder), output, inputs))
            return fail (*error);
    }
    else
    {
        inputs = options.pairs;
    }

    // Every name must stay reachable: the reader keeps only a name's last entry.
    {
        juce::StringArray names;

        for (const auto& input : inputs)
        {
            // The comparison is case-sensitive, so "Kick" and "kick" are accepted as two different
            // names.
            if (names.contains (input.name, false))
                return fail ("the entry name '" + input.name + "' is given more than once");

            names.add (input.name);
        }
    }

    // Check sizes before reading anything into memory.
    juce::int64 containerSize = 16;

    for (const auto& input : inputs)
    {
        if (! input.file.existsAsFile())
            return fail ("cannot read '" + input.file.getFullPathName() + "': not an existing file");

        // Each entry adds the UTF-8 byte length of its name, 17 bytes, and the file's size to the
        // starting 16. One entry "kick" of 1000 bytes gives 16 + 4 + 17 + 1000 = 1037.
        containerSize += (juce::int64) input.name.getNumBytesAsUTF8() + 17 + input.file.getSize();

        // The limit is checked after each file is added, so the tool stops at the first file that
        // goes over, before any file is loaded.
        if (containerSize > (juce::int64) tarnwick::maxContainerSize)
            return fail ("the files are too large for one archive (at most "
                         + juce::String ((juce::int64) tarnwick::maxContainerSize) + " bytes in all)");
    }

    std::vector<tarnwick::ArchiveEntry> entries;
    entries.reserve (inputs.size());

    for (const auto& input : inputs)
    {
        tarnwick::ArchiveEntry entry { input.name, {} };

        // A file can still fail here even though it existed during the size check, for example if
        // it cannot be read.
        if (! input.file.loadFileAsData (entry.data))
            return fail ("cannot read '" + input.file.getFullPathName() + "'");

        // Moving the entry hands over its loaded data instead of copying it.
        entries.push_back (std::move (entry));
    }

    // Entries are written in the order of inputs: name order for a folder, command-line order for
    // pairs.
    if (! tarnwick::writeArchive (output, entries, key))
        return fail ("cannot write '" + output.getFullPathName() + "'");

    // Prints "entry" for a single entry and "entries" for any other count, zero included.
    std::cout << "Wrote " << entries.size() << (entries.size() == 1 ? " entry" : " entries")
              << " to " << output.getFullPathName() << "\n";
    return 0;
}
