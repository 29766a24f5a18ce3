// velk-frame's standard output as a script sees it: a result that could not
// be written is a failure with a line that says so, never status 0; and a
// monitor output file that cannot be written is refused before any exchange.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"
#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

CliRun RunTo(const TempDir& dir, const std::vector<std::string>& args, const std::string& out) {
    std::string cmd = FrameCommand(VELK_FRAME_BINARY);
    for (const std::string& a : args)
        cmd += " " + Quote(a);
    const std::string err = dir.File("err.txt");
    cmd += " >" + out + " 2>" + Quote(err);
    CliRun r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = Slurp(err);
    return r;
}

// Monitored frames of channel 232, as a capture: by default two of a byte.
void WriteCapture(const std::string& path, const std::vector<std::string>& frames = {"A", "B"}) {
    MonitorRecordStore store;
    for (const std::string& f : frames) {
        MonitorRecord r;
        std::copy(f.begin(), f.end(), r.Data());
        r.SetSize(static_cast<uint16_t>(f.size()));
        store.Add(r);
    }
    ASSERT_TRUE(WritePcapng(path, store, {1, 232, 3}));
}

TEST(StandardOutput, EveryCommandThatPrintsFailsWhenItCannotBeWritten) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    const FrameSpec poll{.name = "POLL", .header = {0x05}, .tail = {0x03}};
    FrameSpec twin = poll;
    twin.name = "TWIN";
    const std::string a = dir.File("a.frm"), b = dir.File("b.frm"), cap = dir.File("c.pcapng");
    WriteImage(a, DocumentOf({{0, poll}}));
    WriteImage(b, DocumentOf({{0, poll}, {1, twin}}));
    WriteCapture(cap);

    struct Case {
        std::vector<std::string> args;
        int status;  // to a file that takes it, and to /dev/full
        int failed;
    } cases[] = {
        {{"show", a}, 0, 1},
        {{"export", a}, 0, 1},
        {{"diff", a, b}, 1, 1},
        {{"dissector", a}, 0, 1},
        {{"match", a, "--channel", "232", "05 03"}, 0, 1},
        {{"lint", b}, 1, 2},
        {{"monitor", "--replay", cap}, 0, 1},
        {{"--help"}, 0, 1},
        {{"show", "--help"}, 0, 1},
        {{"--version"}, 0, 1},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.args)
            line += w + " ";
        const std::string out = dir.File("out.txt");
        const CliRun fine = RunTo(dir, c.args, Quote(out));
        EXPECT_EQ(fine.status, c.status) << line << fine.err;
        EXPECT_FALSE(Slurp(out).empty()) << line << "printed nothing: the case shows nothing";
        const CliRun full = RunTo(dir, c.args, "/dev/full");
        EXPECT_EQ(full.status, c.failed) << line << full.err;
        EXPECT_NE(full.err.find("velk-frame: standard output could not be written"),
                  std::string::npos)
            << line << full.err;
        // Said once, however many writes failed.
        EXPECT_EQ(full.err.find("standard output", full.err.find("standard output") + 1),
                  std::string::npos)
            << line << full.err;
    }
}

// The monitor's row escapes a backslash as show does: the bytes \x41 are
// not the byte A.
TEST(StandardOutput, MonitorRowsDoubleABackslash) {
    TempDir dir;
    const std::string cap = dir.File("c.pcapng"), out = dir.File("out.txt");
    WriteCapture(cap, {"\\x41", "\x01"});
    const CliRun r = RunTo(dir, {"monitor", "--replay", cap, "--ascii"}, Quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(out),
              "Reception\tUnknown\t4\t00:00:00:000\t\\\\ x 4 1 \n"
              "Reception\tUnknown\t1\t00:00:00:000\tSOH \n");
}

// Before a port is opened: a --csv or --pcapng file that cannot be made.
// The port named is no device, so a check that came after the connect
// would say that instead.
TEST(StandardOutput, MonitorRefusesAnOutputFileBeforeConnecting) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    const std::string cap = dir.File("cap.pcapng");
    WriteCapture(cap);
    WriteImage(dir.File("busy.csv"), DocumentOf({}));
    WriteImage(dir.File("busy.csv.velk-backup"), DocumentOf({}));
    struct Case {
        std::string option, file, why;
    } cases[] = {
        {"--pcapng", dir.File("no/such/folder/cap.pcapng"), "cannot be created"},
        {"--csv", dir.File("no/such/folder/rows.csv"), "cannot be created"},
        {"--pcapng", dir.File("folder"), "is not a regular file"},
        {"--csv", "/dev/null", "is not a regular file"},
        {"--csv", dir.File("busy.csv"), "velk-backup"},
    };
    for (const Case& c : cases) {
        // Under wine /dev/null is no device name.
        if (c.file == "/dev/null" && std::getenv("VELK_FRAME_COMMAND"))
            continue;
        for (const std::vector<std::string>& source :
             {std::vector<std::string>{"--port", dir.File("no-device"), "--slot", "1", "--seconds",
                                       "2"},
              std::vector<std::string>{"--replay", cap}}) {
            std::vector<std::string> args{"monitor"};
            args.insert(args.end(), source.begin(), source.end());
            args.insert(args.end(), {c.option, c.file});
            const std::string out = dir.File("out.txt");
            const CliRun r = RunTo(dir, args, Quote(out));
            EXPECT_EQ(r.status, 1) << c.option << " " << c.file << "\n" << r.err;
            EXPECT_EQ(Slurp(out), "") << c.file;
            EXPECT_EQ(r.err.rfind("velk-frame: " + c.file + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; nothing was monitored\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("no-device"), std::string::npos)
                << "it connected first: " << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

}  // namespace
}  // namespace velk::test
