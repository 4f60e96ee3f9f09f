// SPDX-License-Identifier: GPL-3.0-or-later
// The look at the standalone host's settings file before the host opens it.
#include <gtest/gtest.h>

#include "app/SettingsFileScreen.h"
#include "app/SettingsStorage.h"
#include "app/SettingsText.h"
#include "tests/support/CapturingLogger.h"

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using tarnwick::findSettingsTextFault;

std::string repeat (const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

/** A settings file as the host writes it: the device set-up as a child
    element, the engine's state in base 64, the window's place. */
std::string hostSettingsText()
{
    juce::TemporaryFile temp (".settings");
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (temp.getFile(), options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "Tarnwick");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "Brevisto MIDI Out");
        file.setValue ("audioSetup", &setup);
        file.setValue ("filterState", "VC2!XAAAADw/eG1sIHZlcnNpb249IjEuMCIgZW5jb2Rpbmc9IlVURi04Ij8+DQo8Um9vdCBSZXZlcmJlcmF0aW9uPSItNTAuMCIgSW5zdHJ1bWVudD0iMCIvPgA=");
        file.setValue ("shouldMuteInput", true);
        file.setValue ("windowX", 120);
        EXPECT_TRUE (file.saveIfNeeded());
    }
    return temp.getFile().loadFileAsString().toStdString();
}

/** A settings text holding one value, as the host stores a value that is not
    XML: an escaped "val" attribute. */
std::string valueText (const std::string& name, const std::string& escapedValue)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"" + name + "\" val=\""
           + escapedValue + "\"/>\n</PROPERTIES>\n";
}

std::string nestedInFile (int depth)
{
    // PROPERTIES and VALUE are two of the levels.
    return "<PROPERTIES><VALUE name=\"audioSetup\">" + repeat ("<a>", depth - 2) + repeat ("</a>", depth - 2)
           + "</VALUE></PROPERTIES>";
}

TEST (SettingsText, RefusesWhatJuceCannotReadAndKeepsTheHostsOwnFile)
{
    const int limit = tarnwick::maxSettingsNesting;

    struct Case { const char* label; std::string text; bool usable; };
    const Case cases[] = {
        { "the host's own file", hostSettingsText(), true },
        { "no file content at all", "", true },
        { "nesting at the limit in the file", nestedInFile (limit), true },
        { "nesting past the limit in the file", nestedInFile (limit + 1), false },
        { "100,000 levels in the file", nestedInFile (100000), false },
        { "self-closed elements do not nest", "<PROPERTIES>" + repeat ("<a/>", 1000) + "</PROPERTIES>", true },
        { "nesting at the limit in a value", valueText ("audioSetup", repeat ("&lt;a&gt;", limit)), true },
        { "nesting past the limit in a value", valueText ("audioSetup", repeat ("&lt;a&gt;", limit + 1)), false },
        { "in any value, since saving parses each", valueText ("lastStateFile", repeat ("&lt;a&gt;", 100000)), false },
        { "written with character references", valueText ("audioSetup", repeat ("&#60;a&#x3E;", 100)), false },
        { "with odd references JUCE still reads as '<'", valueText ("audioSetup", repeat ("&#5:;a>", 100)), false },
        { "in upper case", valueText ("audioSetup", repeat ("&LT;a&GT;", 100)), false },
        { "in single quotes", "<PROPERTIES><VALUE name='audioSetup' val='" + repeat ("&lt;a&gt;", 100) + "'/></PROPERTIES>", false },
        { "markup in comments and CDATA does not nest",
          "<PROPERTIES><!--" + repeat ("<a>", 100) + "--><VALUE name=\"x\"><![CDATA[" + repeat ("<a>", 100) + "]]></VALUE></PROPERTIES>", true },
        { "a processing instruction inside an element", "<PROPERTIES><VALUE name=\"x\"><?x?>b</VALUE></PROPERTIES>", false },
        { "the same inside a value", valueText ("audioSetup", "&lt;c&gt;&lt;?x?&gt;b&lt;/c&gt;"), false },
        { "a document type", "<!DOCTYPE p [<!ENTITY e \"<a><a>\">]><PROPERTIES>&e;</PROPERTIES>", false },
        { "invalid UTF-8 at the end", "<PROPERTIES name=\"\xF4", false },
        { "a character reference cut off", "<PROPERTIES>&#x4", false },
        { "the binary form", std::string ("PROP\x01\x00\x00\x00", 8) + "audioSetup", false },
        { "the compressed binary form", std::string ("CPRP\x1f\x8b\x08\x00", 8), false },
    };

    for (const auto& c : cases)
    {
        const auto fault = findSettingsTextFault (c.text.data(), c.text.size());
        EXPECT_EQ (fault.isEmpty(), c.usable) << c.label << ": " << fault;
    }
}

//==============================================================================
struct SettingsFolder
{
    SettingsFolder() { dir.createDirectory(); }
    ~SettingsFolder() { dir.deleteRecursively(); }

    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tarnwick-settings-" + juce::Uuid().toString()) };
    juce::File file = dir.getChildFile ("Tarnwick.settings");
};

/** The options the program gives the host's settings file, for one in `dir`. */
juce::PropertiesFile::Options settingsOptionsIn (const juce::File& dir)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarnwick";
    options.filenameSuffix = ".settings";
    options.folderName = dir.getFullPathName();
    return options;
}

enum class Damage { fifo, folder, linkToDevZero, oversized, deepNesting };

bool makeDamaged (const juce::File& file, Damage damage)
{
    const auto path = file.getFullPathName();

    switch (damage)
    {
        case Damage::fifo:          return ::mkfifo (path.toRawUTF8(), 0600) == 0;
        case Damage::folder:        return file.createDirectory().wasOk();
        case Damage::linkToDevZero: return juce::File ("/dev/zero").createSymbolicLink (file, true);
        case Damage::oversized:     // a hole: no disk is used
            return file.create().wasOk() && ::truncate (path.toRawUTF8(), tarnwick::maxSettingsFileBytes + 1) == 0;
        case Damage::deepNesting:   return file.replaceWithText (nestedInFile (100000));
    }

    return false;
}

TEST (SettingsFile, ADamagedFileIsMovedAsideAndLogged)
{
    struct Case { const char* label; Damage damage; const char* reason; };
    const Case cases[] = {
        { "a FIFO", Damage::fifo, "not a regular file" },
        { "a folder", Damage::folder, "not a regular file" },
        { "a link to a device", Damage::linkToDevZero, "not a regular file" },
        { "one byte over the size limit", Damage::oversized, "larger than 1048576 bytes" },
        { "deep nesting", Damage::deepNesting, "elements nested 100000 deep" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SettingsFolder folder;
        ASSERT_TRUE (makeDamaged (folder.file, c.damage));
        tarnwick::test::CapturingLogger log;

        EXPECT_TRUE (tarnwick::setAsideDamagedSettingsFile (folder.file));

        const auto aside = folder.dir.getChildFile ("Tarnwick.settings.damaged");
        EXPECT_FALSE (folder.file.exists() || folder.file.isSymbolicLink());
        EXPECT_TRUE (aside.exists() || aside.isSymbolicLink());
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains (c.reason)) << log.lines[0];
        EXPECT_TRUE (log.lines[0].contains (aside.getFullPathName())) << log.lines[0];
    }
}

TEST (SettingsFile, AnEarlierDamagedFileIsKept)
{
    SettingsFolder folder;
    const auto earlier = folder.dir.getChildFile ("Tarnwick.settings.damaged");
    ASSERT_TRUE (earlier.replaceWithText ("earlier"));
    ASSERT_TRUE (makeDamaged (folder.file, Damage::deepNesting));

    EXPECT_TRUE (tarnwick::setAsideDamagedSettingsFile (folder.file));

    EXPECT_FALSE (folder.file.exists());
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (SettingsFile, AGoodFileOrNoneIsLeftAlone)
{
    SettingsFolder folder;
    tarnwick::test::CapturingLogger log;

    EXPECT_TRUE (tarnwick::setAsideDamagedSettingsFile (folder.file)); // none yet
    EXPECT_FALSE (folder.file.exists());

    const auto text = hostSettingsText();
    ASSERT_TRUE (folder.file.replaceWithText (text));
    EXPECT_TRUE (tarnwick::setAsideDamagedSettingsFile (folder.file));

    EXPECT_EQ (folder.file.loadFileAsString().toStdString(), text);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
}

TEST (SettingsFile, AFileThatCannotBeMovedIsNotToBeRead)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";

    SettingsFolder folder;
    ASSERT_TRUE (makeDamaged (folder.file, Damage::deepNesting));
    ASSERT_EQ (::chmod (folder.dir.getFullPathName().toRawUTF8(), 0500), 0);
    tarnwick::test::CapturingLogger log;

    EXPECT_FALSE (tarnwick::setAsideDamagedSettingsFile (folder.file));
    EXPECT_TRUE (folder.file.exists());
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("could not be moved")) << log.lines[0];

    ::chmod (folder.dir.getFullPathName().toRawUTF8(), 0700);
}

//==============================================================================
// Settings kept in a folder of one's own and linked into place: a save writes
// the linked regular file and keeps the link. Any other link is met as before:
// a dangling one is replaced by the saved file, one to a folder is set aside.
TEST (SettingsFile, ASaveWritesThroughALinkToARegularFile)
{
    enum class Link { toRegularFile, relativeToRegularFile, chainToRegularFile, dangling, toFolder };

    struct Case { const char* label; Link link; bool linkKept; bool readsTheTarget; const char* setAsideAs; };
    const Case cases[] = {
        { "a link to a regular file", Link::toRegularFile, true, true, nullptr },
        { "a relative link to a regular file", Link::relativeToRegularFile, true, true, nullptr },
        { "a link to a link to a regular file", Link::chainToRegularFile, true, true, nullptr },
        { "a dangling link", Link::dangling, false, false, nullptr },
        { "a link to a folder", Link::toFolder, false, false, "Tarnwick.settings.damaged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SettingsFolder folder;
        const auto mine = folder.dir.getChildFile ("mine");
        ASSERT_TRUE (mine.createDirectory().wasOk());
        const auto target = mine.getChildFile ("tarnwick.xml");
        const auto link = folder.file.getFullPathName().toRawUTF8();

        switch (c.link)
        {
            case Link::toRegularFile:
                ASSERT_TRUE (target.replaceWithText (hostSettingsText()));
                ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link), 0);
                break;
            case Link::relativeToRegularFile:
                ASSERT_TRUE (target.replaceWithText (hostSettingsText()));
                ASSERT_EQ (::symlink ("mine/tarnwick.xml", link), 0);
                break;
            case Link::chainToRegularFile:
                ASSERT_TRUE (target.replaceWithText (hostSettingsText()));
                ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), mine.getChildFile ("middle").getFullPathName().toRawUTF8()), 0);
                ASSERT_EQ (::symlink ("mine/middle", link), 0);
                break;
            case Link::dangling:
                ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link), 0);
                break;
            case Link::toFolder:
                ASSERT_EQ (::symlink (mine.getFullPathName().toRawUTF8(), link), 0);
                break;
        }

        // As the program does: the screen, then the host's settings opened
        // and saved with a new state.
        ASSERT_TRUE (tarnwick::setAsideDamagedSettingsFile (folder.file));

        const auto options = settingsOptionsIn (folder.dir);
        tarnwick::SettingsStorage storage;
        storage.setStorageParameters (options);

        auto* settings = storage.getUserSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getIntValue ("windowX"), c.readsTheTarget ? 120 : 0);
        settings->setValue ("filterState", "new state");
        EXPECT_TRUE (storage.saveIfNeeded());

        EXPECT_EQ (folder.file.isSymbolicLink(), c.linkKept);
        EXPECT_EQ (juce::PropertiesFile (folder.file, options).getValue ("filterState"), "new state");

        if (c.linkKept)
        {
            EXPECT_EQ (juce::PropertiesFile (target, options).getValue ("filterState"), "new state");
            EXPECT_EQ (juce::PropertiesFile (target, options).getIntValue ("windowX"), 120); // the rest kept
        }
        else
        {
            EXPECT_FALSE (target.existsAsFile());
        }

        if (c.setAsideAs != nullptr)
        {
            EXPECT_TRUE (folder.dir.getChildFile (c.setAsideAs).isSymbolicLink());
        }
    }
}

//==============================================================================
// Settings files the program may not read or write: the user's settings
// survive, and a run whose settings are not kept says so once. File modes
// stop nothing for root, so under root the cases run again in a child
// process as the user nobody, in a folder of nobody's own; an ordinary user
// runs them itself.

/** Set for the child run as nobody: the folder it works in. */
constexpr const char* folderAsNobodyVariable = "TARNWICK_SETTINGS_TEST_FOLDER_AS_NOBODY";

enum class Access { unreadableFile, readOnlyFile, readOnlyFolder, fullDisk };

struct AccessCase
{
    const char* label;
    Access access;
    bool setAside;     // the user's file is moved to "Tarnwick.settings.damaged", untouched
    bool readsTheFile; // the run starts with the user's settings
    bool keepsThisRun; // the run's settings are saved
    const char* says;  // in the run's one log line
};

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void chmodOrFail (const juce::File& file, mode_t mode)
{
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0) << file.getFullPathName();
}

/** The program's way with the file (the screen, the host's settings read,
    changed and saved at the quit), run in `dir` on a file made so. */
void runAccessCase (const AccessCase& c, const juce::File& dir)
{
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto file = dir.getChildFile ("Tarnwick.settings");
    const auto aside = dir.getChildFile ("Tarnwick.settings.damaged");
    const auto usersText = hostSettingsText();
    ASSERT_TRUE (file.replaceWithText (usersText));

    const mode_t fileMode = c.access == Access::unreadableFile ? 0000 : c.access == Access::readOnlyFile ? 0444 : 0644;
    chmodOrFail (file, fileMode);

    if (c.access == Access::readOnlyFolder)
        chmodOrFail (dir, 0555);

    // A full disk: no byte more may be written to any file (EFBIG instead of
    // ENOSPC, and no SIGXFSZ).
    rlimit fileSize {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &fileSize), 0);
    const auto previousSignal = std::signal (SIGXFSZ, SIG_IGN);

    if (c.access == Access::fullDisk)
    {
        rlimit none = fileSize;
        none.rlim_cur = 0;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &none), 0);
    }

    tarnwick::test::CapturingLogger log;
    {
        EXPECT_TRUE (tarnwick::setAsideDamagedSettingsFile (file));

        tarnwick::SettingsStorage storage;
        storage.setStorageParameters (settingsOptionsIn (dir));

        auto* settings = storage.getUserSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getIntValue ("windowX"), c.readsTheFile ? 120 : 0);
        settings->setValue ("filterState", "new state");

        // The quit saves twice (before and after the teardown), and the
        // storage once more as it goes.
        EXPECT_EQ (storage.saveIfNeeded(), c.keepsThisRun);
        EXPECT_EQ (storage.saveIfNeeded(), c.keepsThisRun);
    }

    ::setrlimit (RLIMIT_FSIZE, &fileSize);
    std::signal (SIGXFSZ, previousSignal);
    chmodOrFail (dir, 0700);

    EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains (c.says)) << log.lines[0];

    // The user's file: left as it was, or set aside as it was.
    const auto& usersFile = c.setAside ? aside : file;
    EXPECT_EQ (aside.existsAsFile(), c.setAside);
    EXPECT_EQ (modeOf (usersFile), fileMode);
    chmodOrFail (usersFile, 0600);
    EXPECT_EQ (usersFile.loadFileAsString().toStdString(), usersText);

    if (c.setAside)
    {
        EXPECT_TRUE (log.lines[0].contains (aside.getFullPathName())) << log.lines[0];
    }

    if (c.keepsThisRun)
    {
        juce::PropertiesFile::Options options;
        EXPECT_EQ (juce::PropertiesFile (file, options).getValue ("filterState"), "new state");
    }

    // Nothing else left behind (no temporary file from a failed save).
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), c.setAside ? 2 : 1);
}

/** Runs this test again as the user nobody, in a folder of nobody's own, from
    a copy of the test program there (the build's folder may be closed to
    nobody). */
void runAgainAsNobody (const char* testName)
{
    const juce::File setpriv ("/usr/bin/setpriv");

    if (! setpriv.existsAsFile())
        GTEST_SKIP() << "file modes stop nothing for root, and setpriv (util-linux) is not there to run the cases as nobody";

    const auto* nobody = ::getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr) << "no user nobody";

    SettingsFolder folder;
    ASSERT_EQ (::chown (folder.dir.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid), 0);
    chmodOrFail (folder.dir, 0700);
    const auto program = folder.dir.getChildFile ("tests");
    ASSERT_TRUE (juce::File ("/proc/self/exe").getLinkedTarget().copyFileTo (program));
    chmodOrFail (program, 0755);

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray {
        setpriv.getFullPathName(), "--reuid=" + juce::String ((int) nobody->pw_uid), "--regid=" + juce::String ((int) nobody->pw_gid),
        "--clear-groups", "/usr/bin/env", juce::String (folderAsNobodyVariable) + "=" + folder.dir.getFullPathName(),
        program.getFullPathName(), "--gtest_filter=" + juce::String (testName) }));

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    EXPECT_EQ (child.getExitCode(), 0u) << "the run as nobody failed:\n" << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << "the run as nobody did not pass its test:\n" << output;
}

TEST (SettingsFile, AFileItMayNotReadOrWriteKeepsTheUsersSettings)
{
    const char* folderAsNobody = std::getenv (folderAsNobodyVariable);

    if (folderAsNobody == nullptr && ::geteuid() == 0)
    {
        runAgainAsNobody ("SettingsFile.AFileItMayNotReadOrWriteKeepsTheUsersSettings");
        return;
    }

    const AccessCase cases[] = {
        { "a file it may not read (mode 000)", Access::unreadableFile, true, false, true, "cannot be read" },
        { "a read-only file (mode 0444)", Access::readOnlyFile, false, true, false, "this run's settings are not kept" },
        { "a read-only folder", Access::readOnlyFolder, false, true, false, "could not be saved" },
        { "a full disk", Access::fullDisk, false, true, false, "could not be saved" },
    };

    std::optional<SettingsFolder> ownFolder;
    if (folderAsNobody == nullptr)
        ownFolder.emplace();
    const auto base = ownFolder.has_value() ? ownFolder->dir : juce::File (folderAsNobody);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        runAccessCase (c, base.getChildFile (juce::String ((int) c.access)));
    }
}
}
