// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/*  JUCE's PropertiesFile saves by writing a new file beside the old one and
    moving it over the old one. When the settings file is a symbolic link (a
    settings file kept in a folder of its own and linked into ~/.config), that
    move replaces the link with a plain file, and the linked file keeps the
    old settings. So the program reads and writes such a file at the link's
    target: the target is replaced, the link stays and finds the new settings.

    A settings file that the program may not write (the user made it
    read-only, or it belongs to someone else) is read and left as it is: the
    program says once, on the standard error, that this run's settings are
    not kept. A save that fails (a read-only folder, a full disk) leaves the
    old file as it was, and the program says so, once.
*/
namespace tarnwick
{
    /** The file the settings are to be read from and written to: when `file`
        is a symbolic link (or a chain of them) to a regular file, that regular
        file; otherwise `file` itself (also for a dangling link, or a link to
        anything else, which the settings screen has set aside by then). */
    juce::File findSettingsFileToWrite (const juce::File& file);

    /** The host's user settings, kept as juce::ApplicationProperties keeps
        them (opened on first use, saved on request and when destroyed), but
        at findSettingsFileToWrite of the options' file. Message thread only. */
    class SettingsStorage
    {
    public:
        /** Takes the options for the file that getUserSettings opens later. */
        void setStorageParameters (const juce::PropertiesFile::Options& newOptions);

        /** Opens the settings file on the first call (so the link is followed
            as it is then, after the settings screen), and returns it. A file
            there that the program may not write is read, never saved, and
            logged once. */
        juce::PropertiesFile* getUserSettings();

        /** Saves the settings if they were changed and opened. False when a
            save was needed and did not happen: the file may not be written
            (logged when it was opened), or the save failed (logged at the
            first failure). */
        bool saveIfNeeded();

    private:
        juce::PropertiesFile::Options options;
        std::unique_ptr<juce::PropertiesFile> userSettings;
        bool readOnly = false;
        bool saveFailureLogged = false;
    };
}
