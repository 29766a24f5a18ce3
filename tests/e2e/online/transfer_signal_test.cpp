// velk-frame's online commands and the signals that end them: Ctrl-C,
// SIGTERM and SIGHUP alike cancel the transfer at its next block (or skip
// the next step), disconnect, leave no file half done and end with 128 + the
// signal's number; a signal that comes after the last block changes nothing.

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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/cli_process.h"
#include "e2e/link/sim_process.h"
#include "res/string_table.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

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
        RestoreDefaultSignals();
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
    const size_t note = tty.find("velk-frame: interrupted by SIGINT; the transfer was cancelled");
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
    EXPECT_EQ(Slurp(err),
              "Communication Error: " + std::string(res::LoadString(res::str::kNoResponse)) +
                  "\nvelk-frame: " + device + ": the line hung up; nothing more could be sent\n");
    EXPECT_EQ(Slurp(out).find("Completed."), std::string::npos);
}

// The n-th line of the simulator's log that holds text, as a position; npos when none.
size_t NthRequest(const std::string& log, const std::string& text, int n) {
    size_t at = std::string::npos;
    for (size_t from = 0; n > 0; --n, from = at + 1)
        if ((at = log.find(text, from)) == std::string::npos)
            return at;
    return at;
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 37 + 11);
    return b;
}

std::string WriteBytes(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& b) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

// What each command is given and how the simulator holds it up: the request
// named by `at` (its n-th) is answered late, the signal comes meanwhile.
struct SignalCase {
    const char* name;
    std::vector<std::string> words;  // after --port DEVICE; FILE, OUT, OS, LIB, CSV, CAP replaced
    std::vector<std::string> simArgs;
    std::string at;  // in the simulator's log
    int nth = 1;
    std::string next;        // the request that must follow: a cancel form, or empty
    std::string notSent;     // a request that must not follow, or empty
    std::string notPrinted;  // a completion its stdout must not hold
};

class Signals : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.File("doc.frm");
        ASSERT_EQ(std::system((std::string(VELK_FRAME_PATH) + " new " + file).c_str()), 0);
        large = LargeFile(dir);
        os = WriteBytes(dir, "os.bin", Pattern(3000));
        lib = WriteBytes(dir, "l.lib", Pattern(3000));
    }
    std::vector<std::string> Words(const std::string& device, std::vector<std::string> words,
                                   const std::string& out) const {
        for (std::string& w : words) {
            if (w == "FILE")
                w = file;
            else if (w == "LARGE")
                w = large;
            else if (w == "OUT")
                w = out;
            else if (w == "OS")
                w = os;
            else if (w == "LIB")
                w = lib;
            else if (w == "CSV")
                w = dir.File("rows.csv");
            else if (w == "CAP")
                w = dir.File("rows.pcapng");
        }
        words.insert(words.begin(), {"--port", device});
        return words;
    }

    TempDir dir;
    std::string file, large, os, lib;
};

const SignalCase kSignalCases[] = {
    {"write",
     {"write", "--slot", "2", "--frames", "LARGE"},
     {"--fault", "slow:on=block-write,delay=500"},
     "request \"z202",
     1,
     "request \"z4202",
     "",
     "Transfer Frame Data"},
    {"read",
     {"read", "--slot", "2", "--channel", "232", "OUT"},
     {"--fault", "slow:on=block-read,delay=500"},
     "request \"z402",
     1,
     "request \"z*02",
     "",
     "Receive Frame Data"},
    {"verify",
     {"verify", "--slot", "2", "FILE"},
     {"--fault", "slow:on=block-read,delay=500"},
     "request \"z402",
     1,
     "request \"z*02",
     "",
     ""},
    {"os-download",
     {"os-download", "--slot", "2", "OS"},
     {"--fault", "slow:on=block-write,delay=500"},
     "request \"z202",
     1,
     "request \"z420277",
     "",
     "Completed."},
    {"flash-write",
     {"flash-write", "--slot", "2", "LIB"},
     {"--fault", "slow:on=block-write,delay=500"},
     "request \"z202",
     1,
     "request \"z*0222",
     "",
     "ended."},
    {"flash-info",
     {"flash-info", "--slot", "2", "--os"},
     {"--fault", "slow:on=block-write,delay=500"},
     "request \"z202",
     1,
     "request \"z*0222",
     "",
     "Description"},
    {"mode",
     {"mode", "--slot", "2"},
     {"--fault", "slow:on=block-write,delay=500"},
     "request \"z202",
     1,
     "request \"z*0222",
     "",
     "Location"},
    {"run",
     {"run", "--slot", "2", "--channel", "232"},
     {"--fault", "slow:on=version,delay=500"},
     "(version)",
     1,
     "",
     "(start)",
     "Start Link End."},
    {"version",
     {"version", "--slot", "2"},
     {"--fault", "slow:on=connect,delay=500"},
     "(connect)",
     1,
     "",
     "(version)",
     "Slot 2"},
    {"monitor",
     {"monitor", "--slot", "2", "--csv", "CSV", "--pcapng", "CAP"},
     {"--traffic", "2:232:rate=50/s,size=4..8"},
     "",
     1,
     "",
     "",
     ""},
};

struct Sig {
    int number;
    const char* name;
};
constexpr Sig kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// Every online command × every signal: the cancel form of the next block (or
// no next step), the disconnect, the note, 128 + the signal's number; read's
// file as it was, the monitor's rows saved, no scratch file left behind.
TEST_F(Signals, EachOnlineCommandEndsItsOwnWayOnEachSignal) {
    const std::vector<uint8_t> before = Pattern(24100);
    for (const SignalCase& c : kSignalCases) {
        for (const Sig& sig : kSignals) {
            SCOPED_TRACE(std::string(c.name) + " " + sig.name);
            const std::string log = dir.File("sim.log"), tmp = dir.File("tmp");
            std::filesystem::remove_all(tmp);
            std::filesystem::create_directory(tmp);
            for (const char* name : {"rows.csv", "rows.pcapng", "o.txt", "e.txt"})
                std::filesystem::remove(dir.File(name));
            const std::string out = WriteBytes(dir, "out.frm", before);
            std::vector<std::string> simArgs{"--fast", "--slot", "2", "--verbose"};
            simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
            SimProcess sim(simArgs, VELK_PLC_SIM_PATH, log);
            ASSERT_FALSE(sim.Path().empty());

            CliProcess cli(VELK_FRAME_PATH, Words(sim.Path(), c.words, out), dir.File("o.txt"),
                           dir.File("e.txt"), false, {"TMPDIR=" + tmp});
            // The monitor once it has printed a row; the others at the request held up.
            const bool monitor = std::string(c.name) == "monitor";
            ASSERT_TRUE(WaitUntil([&] {
                return monitor ? !cli.Out().empty()
                               : NthRequest(Slurp(log), c.at, c.nth) != std::string::npos;
            })) << Slurp(log)
                << cli.Err();
            const size_t signalled =
                monitor ? Slurp(log).size() : NthRequest(Slurp(log), c.at, c.nth);
            cli.Signal(sig.number);
            // The monitor's signal is its ordinary end (0); the others were cut short.
            EXPECT_EQ(cli.ExitCode(), monitor ? 0 : 128 + sig.number) << cli.Err();
            sim.Stop(SIGTERM);

            const std::string sent = Slurp(log).substr(signalled);
            size_t disconnect = 0;
            if (!c.next.empty()) {
                const size_t cancel = sent.find(c.next);
                EXPECT_NE(cancel, std::string::npos) << "no " << c.next << " in " << sent;
                disconnect = cancel;
            }
            EXPECT_NE(sent.find("(disconnect)", disconnect), std::string::npos)
                << "no disconnect after: " << sent;
            if (!c.notSent.empty()) {
                EXPECT_EQ(sent.find(c.notSent), std::string::npos) << sent;
            }
            if (!c.notPrinted.empty()) {
                EXPECT_EQ(cli.Out().find(c.notPrinted), std::string::npos) << cli.Out();
            }
            const std::string err = cli.Err();
            if (monitor) {
                // Its end: the rows are on stdout and in both files.
                const std::string rows = cli.Out();
                EXPECT_FALSE(rows.empty());
                const std::string csv = Slurp(dir.File("rows.csv"));
                EXPECT_FALSE(csv.empty()) << err;
                EXPECT_NE(csv.find("Transmission"), std::string::npos) << csv;
                EXPECT_GT(Slurp(dir.File("rows.pcapng")).size(), 100u) << err;
                EXPECT_EQ(err, "");
            } else {
                EXPECT_NE(err.find(std::string("velk-frame: interrupted by ") + sig.name + "; "),
                          std::string::npos)
                    << err;
            }
            EXPECT_EQ(Slurp(out), std::string(before.begin(), before.end()))
                << "read leaves its file as it was";
            EXPECT_TRUE(std::filesystem::is_empty(tmp))
                << "left: " << std::filesystem::directory_iterator(tmp)->path();
        }
    }
}

// A second signal ends the program at once, by its default action, and what
// the first left in the temp folder goes with it.
TEST_F(Signals, ASecondSignalEndsAtOnceLeavingNothingBehind) {
    const std::string log = dir.File("sim.log"), tmp = dir.File("tmp2");
    std::filesystem::create_directory(tmp);
    SimProcess sim({"--fast", "--slot", "2", "--verbose", "--fault",
                    "slow:on=block-write,delay=500", "--fault", "slow:on=disconnect,delay=3000"},
                   VELK_PLC_SIM_PATH, log);
    ASSERT_FALSE(sim.Path().empty());
    CliProcess cli(VELK_FRAME_PATH,
                   Words(sim.Path(), {"write", "--slot", "2", "--frames", "LARGE"}, ""),
                   dir.File("o.txt"), dir.File("e.txt"), false, {"TMPDIR=" + tmp});
    ASSERT_TRUE(WaitUntil([&] { return Slurp(log).find("request \"z202") != std::string::npos; }));
    ASSERT_FALSE(std::filesystem::is_empty(tmp)) << "frame.dwn is there during the transfer";
    cli.Signal(SIGTERM);
    // The cancel went, the disconnect waits for its late reply: the second one.
    ASSERT_TRUE(WaitUntil([&] { return Slurp(log).find("(disconnect)") != std::string::npos; }))
        << Slurp(log);
    cli.Signal(SIGINT);
    const int status = cli.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << cli.Err();
    EXPECT_TRUE(std::filesystem::is_empty(tmp))
        << "left: " << std::filesystem::directory_iterator(tmp)->path();
}

// One truth when the signal comes during the last block's wait: the command
// ends as it does without the signal (status, stdout, the file read), and
// one line says that the signal changed nothing.
TEST_F(Signals, ASignalAfterTheLastBlockChangesNothing) {
    struct LateCase {
        const char* name;
        std::vector<std::string> words;
        std::string slow;  // the fault that holds up the last block
        std::string at;
        int nth;
        int sig;
    };
    const std::string small = WriteBytes(dir, "small.bin", Pattern(40));
    const LateCase cases[] = {
        {"read --params, Ctrl-C",
         {"read", "--slot", "2", "--channel", "232", "--params", "OUT"},
         "slow:on=block-read,delay=500",
         "request \"z402",
         1,
         SIGINT},
        {"read, SIGTERM at the frames",
         {"read", "--slot", "2", "--channel", "232", "OUT"},
         "slow:on=block-read,delay=500,count=2",
         "request \"z402",
         2,
         SIGTERM},
        {"read --frames, SIGHUP",
         {"read", "--slot", "2", "--channel", "232", "--frames", "OUT"},
         "slow:on=block-read,delay=500",
         "request \"z402",
         1,
         SIGHUP},
        {"write --params",
         {"write", "--slot", "2", "--params", "FILE"},
         "slow:on=block-write,delay=500",
         "request \"z202",
         1,
         SIGTERM},
        {"verify --params",
         {"verify", "--slot", "2", "--params", "FILE"},
         "slow:on=block-read,delay=500",
         "request \"z402",
         1,
         SIGINT},
        {"os-download --no-wait, the image's one block",
         {"os-download", "--slot", "2", "--no-wait", small},
         "slow:on=block-write,delay=500,count=always",
         "request \"z202",
         2,
         SIGTERM},
        {"flash-write, the library's one block",
         {"flash-write", "--slot", "2", small},
         "slow:on=block-write,delay=500,count=always",
         "request \"z202",
         2,
         SIGINT},
        {"flash-info, its reply",
         {"flash-info", "--slot", "2", "--library"},
         "slow:on=block-read,delay=500",
         "request \"z402",
         1,
         SIGHUP},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string outputs[2], errors[2], files[2];
        int statuses[2] = {-2, -2};
        for (int signalled = 0; signalled < 2; ++signalled) {
            const std::string log = dir.File("sim.log");
            const std::string out = dir.File("late.frm");
            for (const std::string& f : {out, dir.File("o.txt"), dir.File("e.txt")})
                std::filesystem::remove(f);
            SimProcess sim({"--fast", "--slot", "2", "--verbose", "--fault", c.slow},
                           VELK_PLC_SIM_PATH, log);
            ASSERT_FALSE(sim.Path().empty());
            CliProcess cli(VELK_FRAME_PATH, Words(sim.Path(), c.words, out), dir.File("o.txt"),
                           dir.File("e.txt"));
            if (signalled) {
                ASSERT_TRUE(WaitUntil([&] {
                    return NthRequest(Slurp(log), c.at, c.nth) != std::string::npos;
                })) << Slurp(log);
                cli.Signal(c.sig);
            }
            statuses[signalled] = cli.ExitCode();
            outputs[signalled] = cli.Out();
            errors[signalled] = cli.Err();
            files[signalled] = Slurp(out);
        }
        EXPECT_EQ(statuses[1], statuses[0]) << errors[1];
        EXPECT_EQ(outputs[1], outputs[0]);
        EXPECT_EQ(files[1], files[0]);
        const char* name = c.sig == SIGINT ? "SIGINT" : c.sig == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_EQ(errors[1], errors[0] + "velk-frame: " + name +
                                 " came too late to cut the command short; its result stands\n");
        EXPECT_EQ(errors[1].find("cancelled"), std::string::npos);
    }
}

}  // namespace
}  // namespace velk::test

#endif
