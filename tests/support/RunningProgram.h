// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running the real standalone program (and helpers such as jackd) from a test:
// a scratch folder for it, a child process with its own environment, its
// windows found by title. Header-only; for the end-to-end tests.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tarnwick::test
{
using namespace std::chrono_literals;

/** Runs a command to its end (at most ten seconds); its output. */
inline juce::String runTool (const juce::StringArray& args)
{
    juce::ChildProcess tool;

    if (! tool.start (args))
        return {};

    auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (10000);
    return output;
}

/** A window's bounds on the screen, as xdotool reports them (empty when it
    reports none). */
inline juce::Rectangle<int> windowBounds (const juce::String& windowId)
{
    juce::StringPairArray values;

    for (const auto& line : juce::StringArray::fromLines (runTool ({ "xdotool", "getwindowgeometry", "--shell", windowId })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

/** A scratch folder holding a link to the standalone program, so that the
    program's "Resources" folder is one the test controls. */
struct ProgramFolder
{
    explicit ProgramFolder (const juce::String& programPath)
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("tarnwick-e2e-" + juce::Uuid().toString(), "", false))
    {
        dir.createDirectory();
        juce::File (programPath).createSymbolicLink (program(), true);
    }

    ~ProgramFolder() { dir.deleteRecursively(); }

    juce::File program() const { return dir.getChildFile ("Tarnwick"); }

    /** A home folder of its own, so the host's settings file starts afresh
        and the user's is never touched. */
    juce::String homeVariable() const
    {
        dir.getChildFile ("home").createDirectory();
        return "HOME=" + dir.getChildFile ("home").getFullPathName();
    }
    juce::File resources() const { return dir.getChildFile ("Resources"); }

    juce::File dir;
};

class RunningProgram
{
public:
    /** Starts the program with the test's environment, with `overrides`
        (NAME=value) put in place of the variables they name. */
    explicit RunningProgram (const juce::File& program, const juce::StringArray& overrides = {},
                             const juce::StringArray& arguments = {})
    {
        std::vector<std::string> env;

        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const juce::String variable (*entry);
            const auto name = variable.upToFirstOccurrenceOf ("=", true, false);
            bool replaced = false;

            for (const auto& o : overrides)
                replaced = replaced || o.startsWith (name);

            if (! replaced)
                env.push_back (*entry);
        }

        for (const auto& o : overrides)
            env.push_back (o.toStdString());

        std::vector<std::string> args { program.getFullPathName().toStdString() };
        for (const auto& a : arguments)
            args.push_back (a.toStdString());

        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back (a.data());
        for (auto& e : env) envp.push_back (e.data());
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        started = posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
    }

    ~RunningProgram()
    {
        if (started && ! exited)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning() { return started && ! hasExited(); }

    /** Waits up to `timeout` for the program to end; its exit status, or -1. */
    int waitForExit (std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < end)
        {
            if (hasExited())
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

            juce::Thread::sleep (50);
        }

        return -1;
    }

    /** How the program ended, for a failure message. */
    juce::String howItEnded()
    {
        if (! hasExited())
            return "still running";

        return WIFEXITED (status) ? "exit status " + juce::String (WEXITSTATUS (status))
                                  : "ended by signal " + juce::String (WIFSIGNALED (status) ? WTERMSIG (status) : -1);
    }

    void interrupt() { ::kill (pid, SIGINT); }
    void terminate() { ::kill (pid, SIGTERM); }

    /** Stalls the whole process (as Ctrl+Z in a terminal, a debugger or a
        machine swapping hard does), and lets it go on. */
    void stall() { ::kill (pid, SIGSTOP); }
    void resume() { ::kill (pid, SIGCONT); }

    /** Window ids of this program whose title is exactly `title`. */
    juce::StringArray findWindows (const juce::String& title) const
    {
        juce::ChildProcess search;
        juce::StringArray args { "xdotool", "search", "--all", "--pid", juce::String (pid), "--name", "^" + title + "$" };

        if (! search.start (args))
            return {};

        auto ids = juce::StringArray::fromLines (search.readAllProcessOutput().trim());
        ids.removeEmptyStrings();
        return ids;
    }

    juce::String waitForWindow (const juce::String& title, std::chrono::milliseconds timeout) const
    {
        const auto end = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < end)
        {
            const auto ids = findWindows (title);

            if (! ids.isEmpty())
                return ids[0];

            juce::Thread::sleep (100);
        }

        return {};
    }

    /** Presses and releases the Return key on the keyboard, as a user does:
        the window that has the focus gets it. */
    static void pressReturn()
    {
        runTool ({ "xdotool", "key", "Return" });
    }

    /** Waits for a box titled "Warning" (at most `timeout`) and closes it with
        the Return key, which presses its one button, "OK", as a user would.
        A key pressed before the window manager has given the box the focus
        is lost, so it presses again until the box has gone. False when no
        warning came or it did not close. */
    bool closeWarningWithReturn (std::chrono::milliseconds timeout = 10s) const
    {
        if (waitForWindow ("Warning", timeout).isEmpty())
            return false;

        for (int attempt = 0; attempt < 40 && ! findWindows ("Warning").isEmpty(); ++attempt)
        {
            juce::Thread::sleep (250);
            pressReturn();
        }

        juce::Thread::sleep (250);
        return findWindows ("Warning").isEmpty();
    }

    static void click (juce::Point<int> p)
    {
        juce::ChildProcess tool;
        if (tool.start (juce::StringArray { "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" }))
            tool.waitForProcessToFinish (10000);
    }

    bool started = false;

private:
    bool hasExited()
    {
        if (! exited && waitpid (pid, &status, WNOHANG) == pid)
            exited = true;

        return exited;
    }

    pid_t pid = 0;
    int status = 0;
    bool exited = false;
};

/** A JACK server of the test's own on the dummy back end: an audio device
    with no sound card. */
class DummyJackServer
{
public:
    DummyJackServer() : name ("tarnwick-e2e-" + juce::Uuid().toString())
    {
        const juce::StringArray args { "-n", name, "-d", "dummy", "-r", "44100", "-p", "512" };
        server = std::make_unique<RunningProgram> (juce::File ("/usr/bin/jackd"), juce::StringArray(), args);
    }

    ~DummyJackServer()
    {
        server->terminate();
        server->waitForExit (10s);
    }

    juce::String variable() const { return "JACK_DEFAULT_SERVER=" + name; }
    bool isRunning() { return server->isRunning(); }

private:
    juce::String name;
    std::unique_ptr<RunningProgram> server;
};

}
