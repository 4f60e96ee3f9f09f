// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings file, written through a symbolic link to a regular file.
#include "app/SettingsStorage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick
{
juce::File findSettingsFileToWrite (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat entry {};
    struct stat target {};

    if (::lstat (path.toRawUTF8(), &entry) != 0 || ! S_ISLNK (entry.st_mode))
        return file;

    // A dangling link, or a link to anything but a regular file: the file itself.
    if (::stat (path.toRawUTF8(), &target) != 0 || ! S_ISREG (target.st_mode))
        return file;

    // The link's final target, with relative links and chains resolved.
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);

    if (resolved == nullptr)
        return file;

    return juce::File (juce::String (juce::CharPointer_UTF8 (resolved.get())));
}

void SettingsStorage::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
    userSettings.reset();
}

juce::PropertiesFile* SettingsStorage::getUserSettings()
{
    if (userSettings == nullptr)
    {
        const auto file = findSettingsFileToWrite (options.getDefaultFile());
        auto fileOptions = options;

        // JUCE's save moves a new file over the old one, which needs only the
        // folder to be writable: it would replace a read-only file.
        const int why = ::access (file.getFullPathName().toRawUTF8(), W_OK) == 0 ? 0 : errno;
        readOnly = why == EACCES || why == EPERM || why == EROFS;

        if (readOnly)
        {
            fileOptions.doNotSave = true;
            juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " may not be written ("
                                      + juce::String (std::strerror (why)) + "): it is read, and this run's settings are not kept");
        }

        userSettings = std::make_unique<juce::PropertiesFile> (file, fileOptions);
    }

    return userSettings.get();
}

bool SettingsStorage::saveIfNeeded()
{
    if (userSettings == nullptr || userSettings->saveIfNeeded())
        return true;

    // JUCE's save writes a new file and only then moves it over the old one:
    // a failed save leaves the old file as it was.
    if (! readOnly && ! saveFailureLogged)
    {
        saveFailureLogged = true;
        juce::Logger::writeToLog ("The settings could not be saved to " + userSettings->getFile().getFullPathName()
                                  + "; the file there is as it was");
    }

    return false;
}
}
