// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a settings file aside that the standalone host must not read.
#include "app/SettingsFileScreen.h"
#include "app/SettingsText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick
{
juce::String findSettingsFileFault (const juce::File& file)
{
    struct stat info {};

    // Nothing there (nor a dangling link): the host starts afresh anyway.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    // A regular file that may not be read: the host would start with its
    // defaults and replace the file with them at its first save.
    if (fd < 0)
        return S_ISREG (info.st_mode) ? "cannot be read: " + juce::String (std::strerror (errno))
                                      : juce::String ("not a regular file");

    juce::String fault;

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        fault = "not a regular file";
    else if ((juce::int64) info.st_size > maxSettingsFileBytes)
        fault = "larger than " + juce::String (maxSettingsFileBytes) + " bytes";

    if (fault.isEmpty())
    {
        // One byte more than the limit: a file that grew meanwhile shows it.
        juce::HeapBlock<char> text ((size_t) maxSettingsFileBytes + 1);
        size_t done = 0;
        int readError = 0;

        while (done < (size_t) maxSettingsFileBytes + 1)
        {
            const auto got = ::read (fd, text + done, (size_t) maxSettingsFileBytes + 1 - done);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                readError = errno;

            if (got <= 0)
                break;

            done += (size_t) got;
        }

        if (readError != 0)
            fault = "cannot be read: " + juce::String (std::strerror (readError));
        else
            fault = done > (size_t) maxSettingsFileBytes ? "larger than " + juce::String (maxSettingsFileBytes) + " bytes"
                                                         : findSettingsTextFault (text, done);
    }

    ::close (fd);
    return fault;
}

bool setAsideDamagedSettingsFile (const juce::File& file)
{
    const auto fault = findSettingsFileFault (file);

    if (fault.isEmpty())
        return true;

    auto aside = file.getSiblingFile (file.getFileName() + ".damaged");

    if (aside.exists() || aside.isSymbolicLink())
        aside = aside.getNonexistentSibling (false);

    // rename() moves the entry itself (a link, a FIFO, a folder) without opening it.
    const bool moved = ::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;

    juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " is damaged (" + fault + "); "
                              + (moved ? "it was moved to " + aside.getFullPathName() + " and the program starts with its defaults"
                                       : juce::String ("it could not be moved, so the program runs without settings this time")));
    return moved;
}
}
