// A velk-frame transfer ended by a signal leaves nothing in the temp folder;
// Ctrl-C cancels it as the progress window's Cancel does.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <pty.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "document/frame_file.h"
#include "document/frame_record.h"
#include "support/core/cli_run.h"
#include "e2e/link/sim_process.h"
#include "res/string_table.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool HoldsFrameDwn(const fs::path& tmp) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tmp, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == "frame.dwn")
            return true;
    return false;
}

TEST(TransferSignal, InterruptedWriteLeavesNoScratchFolder) {
    // The frame blocks are answered late, so the signal comes mid-transfer.
    TempDir dir;
    SimProcess sim({"--fast", "--slot", "2", "--fault", "slow:on=block-write,delay=3000,count=always",
                    "--verbose"},
                   VELK_PLC_SIM_PATH, dir.File("sim.log"));
    ASSERT_FALSE(sim.Path().empty());
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const std::string file = dir.File("doc.frm");
    ASSERT_EQ(std::system((std::string(VELK_FRAME_PATH) + " new " + file).c_str()), 0);

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const int blocks = sim.LogCount("(block-write)");
        pid_t pid = fork();
        if (pid == 0) {
            setenv("TMPDIR", tmp.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim.Path().c_str(), "write",
                  "--slot", "2", "--frames", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // frame.dwn exists from the build until the process ends.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!HoldsFrameDwn(tmp) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(HoldsFrameDwn(tmp));
        // Signalled while the simulator holds back its reply to a frame block.
        ASSERT_TRUE(sim.WaitForLog("(block-write)", blocks + 1));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // Ctrl-C cancels the transfer and ends the program with its status.
        if (sig == SIGINT)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(fs::is_empty(tmp)) << "left: " << fs::directory_iterator(tmp)->path();
    }
}

// A file whose download image takes seconds on a paced line.
std::string LargeFile(const TempDir& dir) {
    Image w;
    ResetToDefaults(w);
    for (int n = 0; n < 20; ++n) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName("F" + std::to_string(n));
        r.SetDirection(1);
        for (int k = 0; k < kSegmentCount; ++k) {
            uint8_t* s = r.data() + rec::kSegments + kSegmentSize * k;
            std::memset(s, 0, kSegmentSize);
            s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
            std::memcpy(s + rec::kSegData, "HELLO", 5);
            s[rec::kSegSize] = 5;
        }
        r.StoreTo(w, n);
    }
    RecordingShell shell;
    const std::string path = dir.File("large.frm");
    EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
    return path;
}

// Ctrl-C during a write with its progress bar on a terminal: the cancel
// request goes out (the simulator logs it), the link is disconnected, the
// bar's line is ended before the message and the status is 130.
TEST(TransferSignal, CtrlCSendsTheCancelRequestAndEndsWith130) {
    TempDir dir;
    const std::string log = dir.File("sim.log");
    SimProcess sim({"--slot", "2", "--verbose"}, VELK_PLC_SIM_PATH, log);
    ASSERT_FALSE(sim.Path().empty());
    const std::string file = LargeFile(dir);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string out = dir.File("out.txt");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        if (!freopen(out.c_str(), "w", stdout))
            _exit(126);
        execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim.Path().c_str(), "write", "--slot",
              "2", "--frames", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    // The terminal's text until the bar shows progress, then until the end.
    std::string tty;
    bool interrupted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            tty.append(buf, static_cast<size_t>(n));
        }
        if (!interrupted && tty.find("Sending [#") != std::string::npos) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(interrupted) << tty;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << "\n" << tty;
    // The bar stops short of 100 % and its line ends before the message.
    EXPECT_EQ(tty.find("100%"), std::string::npos) << tty;
    const size_t note = tty.find("velk-frame: interrupted; the transfer was cancelled");
    ASSERT_NE(note, std::string::npos) << tty;
    EXPECT_EQ(tty.substr(note - 2, 2), "\r\n") << tty;
    sim.Stop(SIGTERM);
    const std::string sent = Slurp(log);
    const size_t cancel = sent.find("request \"z42");
    EXPECT_NE(cancel, std::string::npos) << "no cancel request: " << sent.substr(0, 2000);
    EXPECT_NE(sent.find("(disconnect)", cancel), std::string::npos) << "no disconnect after it";
    EXPECT_EQ(Slurp(out).find("Completed."), std::string::npos);
}

// The simulator goes away in the middle of a write: the hang-up ends the
// command at once with one message of the editor and one line naming the
// device, not with a 4 s time-out and another for the disconnect.
TEST(TransferSignal, AHangUpIsReportedAtOnce) {
    TempDir dir;
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--slot", "2", "--verbose"},
                                            VELK_PLC_SIM_PATH, dir.File("sim.log"));
    ASSERT_FALSE(sim->Path().empty());
    const std::string file = LargeFile(dir);
    const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", sim->Path().c_str(), "write", "--slot",
              "2", "--frames", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Well into the frames (the paced transfer takes seconds).
    ASSERT_TRUE(sim->WaitForLog("(block-write)", 3));
    const std::string device = sim->Path();
    sim->Stop(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - killed)
                        .count();
    std::printf("hang-up to exit: %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Slurp(err), "Communication Error: " + std::string(res::LoadString(res::str::kNoResponse)) +
                              "\nvelk-frame: " + device +
                              ": the line hung up; nothing more could be sent\n");
    EXPECT_EQ(Slurp(out).find("Completed."), std::string::npos);
}

}  // namespace
}  // namespace velk::test

#endif
