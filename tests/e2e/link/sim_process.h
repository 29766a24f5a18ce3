#pragma once

// Runs velk-plc-sim as a child process and reads the pty path it prints.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class SimProcess {
  public:
    // errPath: a file for the simulator's standard error (its --verbose log).
    explicit SimProcess(std::vector<std::string> args,
                        const std::string& program = VELK_PLC_SIM_PATH,
                        const std::string& errPath = "") {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (!errPath.empty() && !freopen(errPath.c_str(), "w", stderr))
                _exit(126);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        errPath_ = errPath;
        path_ = ReadLine(5000);
    }
    ~SimProcess() {
        Stop(SIGTERM);
        if (out_ >= 0)
            close(out_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return path_; }
    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }

    // Sends sig and waits for the end; the exit status (or -signal).
    int Stop(int sig) {
        if (pid_ <= 0)
            return status_;
        kill(pid_, sig);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
        return status_;
    }

    // How often text stands in the simulator's log: its standard error, with
    // --verbose every request and reply (given an errPath).
    int LogCount(const std::string& text) const {
        std::ifstream in(errPath_, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // Waits until text stood in the log times times, at most ms; whether it did.
    bool WaitForLog(const std::string& text, int times = 1, int ms = 10000) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (LogCount(text) < times) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

  private:
    std::string ReadLine(int timeoutMs) {
        std::string line;
        char c;
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) > 0 && read(out_, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::string path_;
    std::string errPath_;
};

}  // namespace velk::test
