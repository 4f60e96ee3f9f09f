// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings file, written through a symbolic link to a regular file.
#include "app/SettingsStorage.h"

#include <cstdlib>
#include <sys/stat.h>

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
        userSettings = std::make_unique<juce::PropertiesFile> (findSettingsFileToWrite (options.getDefaultFile()), options);

    return userSettings.get();
}

bool SettingsStorage::saveIfNeeded()
{
    return userSettings == nullptr || userSettings->saveIfNeeded();
}
}
