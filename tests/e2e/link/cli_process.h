#pragma once

// velk-frame as a child process to be signalled while it runs: its stdout
// and stderr go to files (or stderr to a terminal of its own), and the test
// waits for what the child or the simulator has written, not for a time.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/core/cli_run.h"

namespace velk::test {

// The signals a test sends to velk-frame, at their defaults in a child.
inline void RestoreDefaultSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signal(sig, SIG_DFL);
}

// Polls cond (cheap file reads) until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class CliProcess {
  public:
    // args after the program name; env: NAME=VALUE pairs for the child.
    CliProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath, bool errOnTerminal = false,
               const std::vector<std::string>& env = {})
        : outPath_(outPath), errPath_(errPath) {
        int slave = -1;
        if (errOnTerminal && openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // As a terminal starts it, even when the tests run as a background
            // job (whose SIGINT is ignored, which velk-frame would respect).
            RestoreDefaultSignals();
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            if (!freopen(outPath.c_str(), "w", stdout))
                _exit(126);
            if (errOnTerminal) {
                dup2(slave, STDERR_FILENO);
                close(slave);
                close(master_);
            } else if (!freopen(errPath.c_str(), "w", stderr)) {
                _exit(126);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (slave >= 0)
            close(slave);
    }
    ~CliProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (master_ >= 0)
            close(master_);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int sig) const { kill(pid_, sig); }

    // Waits for the end; what the child's wait status says.
    int Wait() {
        if (!ended_ && pid_ > 0) {
            // A terminal's output must be drained, or the child blocks on it.
            while (master_ >= 0 && waitpid(pid_, &status_, WNOHANG) == 0) {
                DrainTerminal(50);
            }
            if (master_ < 0)
                waitpid(pid_, &status_, 0);
            DrainTerminal(0);
            ended_ = true;
        }
        return status_;
    }
    // The exit status, or -1 when the child was killed by a signal.
    int ExitCode() {
        const int st = Wait();
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::string Out() const { return Slurp(outPath_); }
    // stderr: the file's text, or what the terminal showed so far.
    std::string Err() {
        if (master_ < 0)
            return Slurp(errPath_);
        DrainTerminal(0);
        return terminal_;
    }

  private:
    void DrainTerminal(int timeoutMs) {
        if (master_ < 0)
            return;
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) > 0) {
            char buf[512];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            terminal_.append(buf, static_cast<size_t>(n));
            timeoutMs = 0;
        }
    }

    std::string outPath_, errPath_;
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string terminal_;
};

}  // namespace velk::test
