// The signals velk-frame's online commands end their own way: noted once,
// the second one ends the program, one ignored by the parent stays ignored;
// the console shell's progress window is cancelled by them, and only while
// it is open.

#ifndef _WIN32

#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "cli/console_shell.h"

namespace velk::cli {
namespace {

struct SignalCase {
    int sig;
    int status;
    const char* name;
};
constexpr SignalCase kSignalCases[] = {
    {SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};

TEST(InterruptScope, EachSignalIsNotedWithItsStatusAndTheSecondEndsTheProgram) {
    for (const SignalCase& c : kSignalCases) {
        SCOPED_TRACE(c.name);
        {
            InterruptScope scope;
            EXPECT_FALSE(InterruptScope::Interrupted());
            EXPECT_FALSE(InterruptScope::StopHere("x"));
            raise(c.sig);
            EXPECT_EQ(InterruptScope::Status(), c.status);
            EXPECT_STREQ(InterruptScope::SignalName(InterruptScope::Signal()), c.name);
            EXPECT_FALSE(InterruptScope::Stopped()) << "noted, not yet acted on";
            EXPECT_TRUE(InterruptScope::StopHere("the transfer was cancelled"));
            EXPECT_TRUE(InterruptScope::StopHere("later"));
            EXPECT_STREQ(InterruptScope::WhatStopped(), "the transfer was cancelled");
        }
        // Noted after the scope ended; a new scope starts afresh.
        EXPECT_EQ(InterruptScope::Status(), c.status);
        InterruptScope again;
        EXPECT_FALSE(InterruptScope::Interrupted());
        EXPECT_FALSE(InterruptScope::Stopped());
    }

    // A second signal, of another kind too, ends the program by its default action.
    for (const auto& [first, second] : {std::pair{SIGTERM, SIGTERM}, std::pair{SIGINT, SIGHUP}}) {
        const pid_t pid = fork();
        if (pid == 0) {
            InterruptScope scope;
            raise(first);
            raise(second);
            _exit(InterruptScope::Interrupted() ? 3 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == second)
            << first << " then " << second << ": " << status;
    }
}

TEST(InterruptScope, ASignalIgnoredBeforeStaysIgnored) {
    // nohup: a closed terminal must not end the command.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &old);
    {
        InterruptScope scope;
        raise(SIGHUP);
        EXPECT_FALSE(InterruptScope::Interrupted());
        raise(SIGTERM);
        EXPECT_EQ(InterruptScope::Signal(), kSigTerm);
    }
    struct sigaction now {};
    sigaction(SIGHUP, &old, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "the scope restored what it found";
}

TEST(ConsoleShellInterrupt, ASignalCancelsTheOpenProgressWindowOnly) {
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        std::ostringstream err;
        ConsoleShell shell(err);
        shell.drawProgress = drawn;
        InterruptScope scope;
        int cancel = 0;
        auto progress = shell.OpenProgress(nullptr, &cancel);
        shell.PumpMessages();
        EXPECT_EQ(cancel, 0) << "no signal yet";
        raise(SIGTERM);
        shell.PumpMessages();
        EXPECT_EQ(cancel, 1);
        EXPECT_STREQ(InterruptScope::WhatStopped(), kTransferCancelled);

        // After the window closed its flag is the engine's no more.
        int next = 0;
        progress->Destroy();
        cancel = 0;
        shell.PumpMessages();
        EXPECT_EQ(cancel, 0);
        progress.reset();
        auto second = shell.OpenProgress(nullptr, &next);
        second.reset();
        shell.PumpMessages();
        EXPECT_EQ(next, 0) << "a window already gone";
    }
}

}  // namespace
}  // namespace velk::cli

#endif  // _WIN32
