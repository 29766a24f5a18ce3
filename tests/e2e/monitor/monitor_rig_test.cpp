// velk-frame as a test rig uses it against velk-plc-sim through a pty:
// statistics of a capture, waiting for expected frames, and a monitor that
// rides out a simulator stopped and started again on the same --link path.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "document/json.h"
#include "e2e/link/cli_process.h"
#include "e2e/link/sim_process.h"
#include "monitor/pcapng.h"
#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

using T = SegmentType;

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class MonitorRig : public ::testing::Test {
  protected:
    void SetUp() override {
        // 1 POLL sends ENQ 'A' 'B' EOT, 2 ACK receives ACK, two bytes, ETX,
        // 3 START sends STX 'G' 'O' ETX.
        WriteImage(frm, DocumentOf({
                            {1,
                             {.name = "POLL",
                              .direction = 1,
                              .header = {0x05},
                              .segments = {{T::ConstAscii, "AB", 2}},
                              .tail = {0x04}}},
                            {2,
                             {.name = "ACK",
                              .direction = 2,
                              .header = {0x06},
                              .segments = {{T::ArrayNone, "RD1", 2}},
                              .tail = {0x03}}},
                            {3,
                             {.name = "START",
                              .direction = 1,
                              .header = {0x02},
                              .segments = {{T::ConstAscii, "GO", 2}},
                              .tail = {0x03}}},
                        }));
    }
    // Seven rows: POLL, ACK, a POLL with a wrong constant, START, another,
    // an ACK cut short, POLL; then the end mark.
    void StartSim() {
        const std::string traffic = dir.File("traffic.txt");
        std::ofstream(traffic) << "0 232 frame 1\n"
                                  "0 232 frame 2\n"
                                  "0 232 tx 3 05 41 43 04\n"
                                  "0 232 frame 3\n"
                                  "0 232 tx 3 05 41 44 04\n"
                                  "0 232 rx 3 06 01\n"
                                  "0 232 frame 1\n"
                                  "0 232 end\n";
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--fast", "--traffic-frames", "0:232:" + frm + ",rate=0", "--traffic-file", traffic});
        ASSERT_FALSE(sim->Path().empty());
    }
    CliRun Frame(const std::string& words) {
        return RunCli(dir, Quote(VELK_FRAME_PATH) + " " + words);
    }
    CliRun Monitor(const std::string& words) {
        return Frame("--port " + Quote(sim->Path()) + " monitor --slot 0 --match " + Quote(frm) +
                     " " + words);
    }

    TempDir dir;
    const std::string frm = dir.File("poll.frm");
    std::unique_ptr<SimProcess> sim;
};

// The counts of the frames and of the unmatched rows add up to the rows the
// replay prints; the nearest misses are counted by where they failed.
TEST_F(MonitorRig, StatsOfACaptureAddUpToTheReplayedRows) {
    StartSim();
    const std::string capture = dir.File("poll.pcapng");
    const CliRun live = Monitor("--pcapng " + Quote(capture));
    ASSERT_EQ(live.status, 0) << live.err;
    const CliRun replay = Frame("monitor --replay " + Quote(capture) + " --match " + Quote(frm));
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, live.out);

    const CliRun stats = Frame("stats --json --match " + Quote(frm) + " " + Quote(capture));
    ASSERT_EQ(stats.status, 0) << stats.err;
    const Json j = Json::parse(stats.out);
    EXPECT_EQ(j["rows"], LineCount(replay.out));
    EXPECT_EQ(j["rows"], 7);
    EXPECT_EQ(j["unmatched"], 3);
    EXPECT_EQ(j["timed"], true);
    int64_t sum = j["unmatched"].get<int64_t>();
    std::vector<std::tuple<int, std::string, std::string, int, int>> frames;
    for (const Json& f : j["frames"]) {
        frames.emplace_back(f["number"].get<int>(), f["name"].get<std::string>(),
                            f["direction"].get<std::string>(), f["count"].get<int>(),
                            f["bytes"].get<int>());
        sum += f["count"].get<int64_t>();
    }
    EXPECT_EQ(sum, j["rows"].get<int64_t>());
    EXPECT_EQ(
        frames,
        (std::vector<std::tuple<int, std::string, std::string, int, int>>{
            {1, "POLL", "Send", 2, 8}, {2, "ACK", "Receive", 1, 4}, {3, "START", "Send", 1, 4}}));
    // Two POLL rows: one interval, their rate its inverse.
    const Json& poll = j["frames"][0];
    ASSERT_TRUE(poll["interval_ms"]["min"].is_number());
    EXPECT_EQ(poll["interval_ms"]["min"], poll["interval_ms"]["max"]);
    EXPECT_EQ(poll["interval_ms"]["median"],
              poll["last_ms"].get<int64_t>() - poll["first_ms"].get<int64_t>());
    EXPECT_TRUE(j["frames"][1]["interval_ms"]["min"].is_null()) << "one row has no interval";
    EXPECT_EQ(j["directions"]["Transmission"]["count"], 5);
    EXPECT_EQ(j["directions"]["Reception"]["count"], 2);
    const char* misses =
        R"j([{"reason": "segment 1 byte 2 is not 0x42 (frame 1 POLL)", "count": 2},
            {"reason": "shorter than the 4 bytes of frame 2 ACK", "count": 1}])j";
    EXPECT_EQ(j["nearest_misses"], Json::parse(misses));

    // The table for people: one line a frame, the unmatched rows, each direction.
    const CliRun table = Frame("stats --match " + Quote(frm) + " " + Quote(capture));
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')),
              "rows: 7, unmatched: 3, matching two or more frames: 0");
    for (const char* line : {"\n1 POLL ", "\n2 ACK ", "\n3 START ", "\nunmatched ",
                             "\nTransmission ", "\nReception ", "\n  2  segment 1 byte 2"})
        EXPECT_NE(table.out.find(line), std::string::npos) << line << "\n" << table.out;

    // Without a frame file every row is unmatched; bad input is refused.
    const Json all = Json::parse(Frame("stats --json " + Quote(capture)).out);
    EXPECT_EQ(all["unmatched"], 7);
    EXPECT_TRUE(all["frames"].empty());
    EXPECT_EQ(Frame("stats " + Quote(frm)).status, 1) << "a frame file is no capture";
    EXPECT_EQ(Frame("stats").status, 2);
}

TEST_F(MonitorRig, ExpectEndsAsSoonAsTheFramesCameInOrder) {
    StartSim();
    const CliRun seen = Monitor("--expect POLL --expect START --seconds 10");
    EXPECT_EQ(seen.status, 0) << seen.err;
    EXPECT_EQ(seen.err, "");
    EXPECT_EQ(LineCount(seen.out), 4u) << "ended at START, the fourth row:\n" << seen.out;

    StartSim();
    const CliRun missing = Monitor("--expect START --expect ACK --frames 6");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(LineCount(missing.out), 6u);
    EXPECT_EQ(missing.err,
              "velk-frame: expected frame ACK was not seen (1 of 2 expected frames seen in "
              "order)\n");

    const CliRun unknown = Monitor("--expect POLL --expect PLOL --seconds 1");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--expect PLOL"), std::string::npos) << unknown.err;
    const CliRun noFile =
        Frame("--port " + Quote(sim->Path()) + " monitor --slot 0 --expect POLL --seconds 1");
    EXPECT_EQ(noFile.status, 2);
    EXPECT_NE(noFile.err.find("--expect needs --match"), std::string::npos) << noFile.err;
}

// The simulator is stopped while the monitor runs and a new one starts on
// the same --link path: the monitor says so, connects again and keeps every
// row in its CSV and capture, where a comment marks the gap.
TEST_F(MonitorRig, ReconnectRidesOutAStoppedSimulator) {
    const std::string link = dir.File("plc");
    const std::vector<std::string> simArgs = {"--fast", "--traffic", "0:232:rate=20/s,size=4",
                                              "--link", link};
    auto first = std::make_unique<SimProcess>(simArgs);
    ASSERT_FALSE(first->Path().empty());
    const std::string out = dir.File("rows.txt"), err = dir.File("err.txt");
    const std::string csv = dir.File("rows.csv"), capture = dir.File("rows.pcapng");
    CliProcess monitor(VELK_FRAME_PATH,
                       {"--port", link, "monitor", "--slot", "0", "--reconnect", "--csv", csv,
                        "--pcapng", capture},
                       out, err);
    ASSERT_TRUE(WaitUntil([&] { return LineCount(monitor.Out()) >= 3; })) << monitor.Err();
    first->Stop(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return monitor.Err().find("line lost at") != std::string::npos; }))
        << monitor.Err();
    const size_t before = LineCount(monitor.Out());
    EXPECT_NE(monitor.Err().find("; reconnecting\n"), std::string::npos) << monitor.Err();

    SimProcess second(simArgs);
    ASSERT_FALSE(second.Path().empty());
    ASSERT_TRUE(WaitUntil([&] {
        return monitor.Err().find("reconnected at") != std::string::npos;
    })) << monitor.Err();
    ASSERT_TRUE(WaitUntil([&] { return LineCount(monitor.Out()) >= before + 3; }));
    monitor.Signal(SIGINT);
    EXPECT_EQ(monitor.ExitCode(), 0) << monitor.Err();

    const std::string rows = monitor.Out();
    const CaptureReadResult saved = ReadPcapngFile(capture);
    ASSERT_EQ(saved.status, CaptureReadStatus::Ok) << saved.error;
    EXPECT_EQ(saved.records.size(), LineCount(rows)) << "rows from both simulators";
    ASSERT_EQ(saved.gaps.size(), 1u);
    EXPECT_EQ(saved.gaps[0].row, static_cast<int32_t>(before));
    EXPECT_EQ(saved.gaps[0].text.rfind("line lost at ", 0), 0u) << saved.gaps[0].text;
    EXPECT_EQ(LineCount(Slurp(csv)), 3 + LineCount(rows)) << "three header lines and every row";
    const Json stats = Json::parse(Frame("stats --json " + Quote(capture)).out);
    EXPECT_EQ(stats["gaps"], 1);
    EXPECT_EQ(stats["rows"], LineCount(rows));

    // A line that does not come back: --seconds ends the run, status 1.
    second.Stop(SIGTERM);
    SimProcess third(simArgs);
    ASSERT_FALSE(third.Path().empty());
    CliProcess lost(VELK_FRAME_PATH,
                    {"--port", link, "monitor", "--slot", "0", "--reconnect", "--seconds", "3"},
                    dir.File("lost.txt"), dir.File("lost.err"));
    ASSERT_TRUE(WaitUntil([&] { return LineCount(lost.Out()) >= 1; })) << lost.Err();
    third.Stop(SIGTERM);
    EXPECT_EQ(lost.ExitCode(), 1);
    EXPECT_NE(lost.Err().find("line lost at"), std::string::npos) << lost.Err();
    EXPECT_NE(lost.Err().find("the line was still lost when the monitor ended"), std::string::npos)
        << lost.Err();

    // Without --reconnect the lost line ends the monitor, as it always did.
    SimProcess fourth(simArgs);
    ASSERT_FALSE(fourth.Path().empty());
    CliProcess plain(VELK_FRAME_PATH, {"--port", link, "monitor", "--slot", "0"},
                     dir.File("plain.txt"), dir.File("plain.err"));
    ASSERT_TRUE(WaitUntil([&] { return LineCount(plain.Out()) >= 1; })) << plain.Err();
    fourth.Stop(SIGTERM);
    EXPECT_EQ(plain.ExitCode(), 1);
    EXPECT_EQ(plain.Err().find("reconnecting"), std::string::npos) << plain.Err();
}

}  // namespace
}  // namespace velk::test

#endif
