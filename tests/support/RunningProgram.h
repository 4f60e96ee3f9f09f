// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running the real standalone program (and helpers such as jackd) from a test:
// a scratch folder for it, a child process with its own environment, its
// windows found by title. Header-only; for the end-to-end tests.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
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

/** How a program is started, beyond its environment and arguments. */
struct SpawnOptions
{
    /** Its standard output and error go to this file (emptied first); by
        default they are the test's own. */
    juce::File output;
    /** A descriptor of the test's, opened close-on-exec, that the program
        keeps open all the same (at the same number); -1 for none. */
    int keptDescriptor = -1;
};

class RunningProgram
{
public:
    /** Starts the program with the test's environment, with `overrides`
        (NAME=value) put in place of the variables they name. */
    explicit RunningProgram (const juce::File& program, const juce::StringArray& overrides = {},
                             const juce::StringArray& arguments = {}, const SpawnOptions& options = {})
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

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        const auto outputPath = options.output.getFullPathName().toStdString();
        if (options.output != juce::File())
        {
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        }

        // A descriptor duplicated onto itself loses its close-on-exec flag.
        if (options.keptDescriptor >= 0)
            posix_spawn_file_actions_adddup2 (&actions, options.keptDescriptor, options.keptDescriptor);

        started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);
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
    void sendSignal (int signalNumber) { ::kill (pid, signalNumber); }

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

/** Starts jackd on the dummy back end under a name from a fixed pool, and
    stops it when destroyed.

    JACK keeps every server of the machine in one shared-memory registry
    (/dev/shm/jack-shm-registry) of eight entries, and frees the entry of a
    server that died without unregistering (killed, crashed) only when a
    server of the same name starts again. Fresh names would fill it for good;
    so the tests name their servers "tarnwick-e2e-0" to "tarnwick-e2e-7".
    Each name is taken with a lock on a file beside the registry, so two test
    processes never share one, and a name left behind by a killed run is
    reclaimed by the next run that takes it. The server keeps the lock open
    too: a name stays taken while its server lives, even when the test that
    started it was killed. */
class DummyJackServer
{
public:
    static constexpr int poolSize = 8;

    /** Takes the first free name of the pool that the registry accepts; when
        every name is taken by other test processes, waits up to `waitForName`
        for one of them to end. */
    explicit DummyJackServer (std::chrono::milliseconds waitForName = 120s)
    {
        const auto end = std::chrono::steady_clock::now() + waitForName;

        for (;;)
        {
            bool anyTaken = false;

            for (int slot = 0; slot < poolSize && server == nullptr; ++slot)
                anyTaken = tryToStart (slot) == Attempt::taken || anyTaken;

            if (server != nullptr || ! anyTaken || std::chrono::steady_clock::now() >= end)
                break;

            juce::Thread::sleep (500);
        }

        if (server == nullptr && failure.isEmpty())
            failure = "jackd did not start: every one of the tests' " + juce::String (poolSize)
                    + " JACK server names is taken by another test process";
    }

    ~DummyJackServer()
    {
        if (server != nullptr)
        {
            server->terminate();

            server->waitForExit (10s);

            if (server->isRunning() && ::testing::Test::HasFailure())
                std::cout << "jackd " << name << " did not end on SIGTERM; killed" << std::endl;

            if (::testing::Test::HasFailure())
                std::cout << "jackd " << name << " said:\n" << log.loadFileAsString() << std::endl;

            server.reset();
        }

        release();
    }

    juce::String variable() const { return "JACK_DEFAULT_SERVER=" + name; }
    bool isRunning() { return server != nullptr && server->isRunning(); }

    /** Why the server is not running, for a failure message. */
    juce::String whyNotRunning()
    {
        if (isRunning())
            return {};

        if (server != nullptr)
            return "jackd " + name + " has ended: " + log.loadFileAsString().trim();

        return failure;
    }

private:
    /** The lock file and the output file of the pool's `slot` for this user
        (JACK's registry entries are per user too). */
    static juce::File lockFile (int slot)
    {
        return juce::File ("/dev/shm").getChildFile ("tarnwick-e2e-jack-" + juce::String ((int) getuid()) + "-" + juce::String (slot) + ".lock");
    }

    static juce::File logFile (int slot)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("tarnwick-e2e-jack-" + juce::String ((int) getuid()) + "-" + juce::String (slot) + ".log");
    }

    enum class Attempt { started, taken, failed };

    /** Starts jackd under the slot's name unless another test process holds
        the slot. */
    Attempt tryToStart (int slot)
    {
        lockFd = ::open (lockFile (slot).getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);

        if (lockFd < 0)
        {
            failure = "jackd did not start: cannot open " + lockFile (slot).getFullPathName();
            return Attempt::failed;
        }

        if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            release();
            return Attempt::taken;
        }

        name = "tarnwick-e2e-" + juce::String (slot);
        log = logFile (slot);
        server = std::make_unique<RunningProgram> (juce::File ("/usr/bin/jackd"), juce::StringArray(),
                                                   juce::StringArray { "-n", name, "-d", "dummy", "-r", "44100", "-p", "512" },
                                                   SpawnOptions { log, lockFd });

        // A server that cannot register ends at once; one that still runs
        // after half a second has started.
        for (int i = 0; i < 10 && server->isRunning(); ++i)
            juce::Thread::sleep (50);

        if (server->isRunning())
            return Attempt::started;

        const auto said = log.loadFileAsString();
        server.reset();
        release();

        if (said.contains ("Too many servers already active"))
            failure = "jackd did not start: JACK's server registry (/dev/shm/jack-shm-registry) is full. It holds eight servers,"
                      " running or dead without unregistering, none under a free name of the tests' pool. Stop the JACK"
                      " servers that are not needed; once none runs, removing the registry file frees the dead ones' entries.";
        else
            failure = "jackd did not start as " + name + ": " + said.trim();

        return Attempt::failed;
    }

    void release()
    {
        if (lockFd >= 0)
            ::close (lockFd);

        lockFd = -1;
    }

    juce::String name;
    std::unique_ptr<RunningProgram> server;
    juce::File log;
    juce::String failure;
    int lockFd = -1;
};

}
