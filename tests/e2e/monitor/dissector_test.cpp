// velk-frame dissector in tshark: a capture of traffic made from a frame
// file (velk-plc-sim --traffic-frames through velk-frame monitor --pcapng),
// named packet for packet as velk-frame monitor --replay --match names its
// rows; filters on the frame; a capture of a module before V3 (no
// direction); names that must stay strings. Skipped where tshark is missing.

#ifdef VELK_FRAME_PATH

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/notation.h"
#include "e2e/link/sim_process.h"
#include "monitor/pcapng.h"
#include "monitor/record_match.h"
#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

using T = SegmentType;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        lines.push_back(text.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
        if (eol == std::string::npos)
            break;
        at = eol + 1;
    }
    return lines;
}

// The expert messages of each packet from our own: the packet comment
// comes first.
std::vector<std::string> Misses(const std::string& out) {
    std::vector<std::string> misses;
    for (const std::string& line : SplitLines(out)) {
        const size_t at = line.find("no frame:");
        misses.push_back(at == std::string::npos ? "" : line.substr(at));
    }
    return misses;
}

// The sixth field of each row the replay prints.
std::vector<std::string> SixthFields(const std::string& out) {
    std::vector<std::string> fields;
    for (const std::string& line : SplitLines(out))
        fields.push_back(line.substr(line.rfind('\t') + 1));
    return fields;
}

// POLL and HEXQ are Send frames, ACK_RX and ACK2 Receive frames of one
// layout (both match), Q"\x a Send frame whose name needs escaping.
Image Document() {
    return DocumentOf({
        {0,
         {.name = "POLL",
          .direction = 1,
          .header = {0x05, '0'},
          .segments = {{T::ConstAscii, "RD", 2}, {T::ArrayConvert, "SD1", 3}},
          .tail = {0x04, BccMarker},
          .bccRule = 2,
          .bccRange = "H[1]~T[1]"}},
        {1,
         {.name = "ACK_RX",
          .direction = 2,
          .header = {0x06},
          .segments = {{T::ArrayNone, "RD1", 4}},
          .tail = {0x03}}},
        {3,
         {.name = "HEXQ",
          .direction = 1,
          .header = {0x02},
          .segments = {{T::ConstHex, "\x7F\x01", 2}, {T::ArrayNone, "SD1", 2}},
          .tail = {BccMarker, 0x03},
          .bccRule = 4,
          .bccDataType = 2}},
        {5,
         {.name = "ACK2",
          .direction = 2,
          .header = {0x06},
          .segments = {{T::ArrayNone, "RD1", 4}},
          .tail = {0x03}}},
        {6, {.name = "Q\"\\x", .direction = 1, .header = {0x1B}, .tail = {0x0D}}},
    });
}

// What the matcher says of each packet no frame matches ("" for the others),
// as the monitor's detail pane says it.
std::vector<std::string> MatcherMisses(const std::string& capture, const Image& document) {
    const CaptureReadResult read = ReadPcapngFile(capture);
    EXPECT_EQ(read.status, CaptureReadStatus::Ok) << read.error;
    const FrameLayouts layouts(document);
    std::vector<std::string> misses;
    for (const MonitorRecord& r : read.records) {
        const FrameMatchResult m = MatchRecord(layouts, r, read.source.moduleVersion);
        misses.push_back(m.Matched() ? "" : FrameMatchDetail(document, m));
    }
    return misses;
}

std::string Label(int frame) {
    return FrameLabel(Document(), frame);
}

class Dissector : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v tshark >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tshark is not installed";
        frm = dir.File("poll.frm");
        WriteImage(frm, Document());
        lua = dir.File("velk.lua");
        const CliRun made =
            RunCli(dir, Quote(program) + " dissector " + Quote(frm) + " >" + Quote(lua) + " 2>" +
                            Quote(dir.File("made.err")) + "; echo $?");
        ASSERT_EQ(made.out, "0\n") << Slurp(dir.File("made.err"));
    }

    // tshark with the script, away from the user's own settings and plugins.
    CliRun Tshark(const std::string& capture, const std::string& args) {
        return RunCli(dir, "HOME=" + Quote(dir.path().string()) + " XDG_CONFIG_HOME=" +
                               Quote(dir.File("config")) + " tshark -X lua_script:" + Quote(lua) +
                               " -r " + Quote(capture) + " " + args);
    }
    std::vector<std::string> Replay(const std::string& capture) {
        const CliRun r = RunCli(
            dir, Quote(program) + " monitor --replay " + Quote(capture) + " --match " + Quote(frm));
        EXPECT_EQ(r.status, 0) << r.err;
        // The row prints a name's backslash doubled; the field holds it once.
        std::vector<std::string> fields = SixthFields(r.out);
        for (std::string& f : fields)
            for (size_t at = f.find("\\\\"); at != std::string::npos; at = f.find("\\\\", at + 1))
                f.erase(at, 1);
        return fields;
    }

    TempDir dir;
    const std::string program = VELK_FRAME_PATH;
    std::string frm, lua;
};

TEST_F(Dissector, NamesEveryPacketAsTheReplayNamesItsRow) {
    const std::string traffic = dir.File("traffic.txt");
    // Rows no frame is: a Receive frame's bytes sent, and a short POLL.
    std::ofstream(traffic) << "0 232 tx 3 06 01 02 03 04 03\n"
                              "0 232 tx 3 05 30 52 44\n";
    SimProcess sim({"--fast", "--traffic-file", traffic, "--traffic-frames",
                    "0:232:" + frm + ",rate=50/s,order=random,seed=5"});
    ASSERT_FALSE(sim.Path().empty());
    const std::string capture = dir.File("cap.pcapng");
    const CliRun live = RunCli(dir, Quote(program) + " --port " + Quote(sim.Path()) +
                                        " monitor --slot 0 --frames 40 --match " + Quote(frm) +
                                        " --pcapng " + Quote(capture));
    ASSERT_EQ(live.status, 0) << live.err;

    const std::vector<std::string> replay = Replay(capture);
    ASSERT_EQ(replay.size(), 40u);
    EXPECT_EQ(replay[0], "");
    EXPECT_EQ(replay[1], "");
    for (size_t i = 2; i < replay.size(); ++i)
        EXPECT_FALSE(replay[i].empty()) << "row " << i << ": traffic-frames rows are all named";
    EXPECT_NE(std::find(replay.begin(), replay.end(), Label(1) + ", " + Label(5)), replay.end());
    EXPECT_NE(std::find(replay.begin(), replay.end(), Label(6)), replay.end());

    const CliRun fields = Tshark(capture, "-T fields -E quote=n -e velk.frame");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(SplitLines(fields.out), replay);

    // The frame as a filter.
    const long polls = std::count(replay.begin(), replay.end(), Label(0));
    ASSERT_GT(polls, 0);
    const CliRun filtered =
        Tshark(capture, "-Y 'velk.frame == \"" + Label(0) + "\"' -T fields -e frame.number");
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(static_cast<long>(SplitLines(filtered.out).size()), polls);
    const CliRun byName = Tshark(capture, "-Y 'velk.name == \"ACK2\"' -T fields -e velk.number");
    EXPECT_EQ(SplitLines(byName.out).front(), "1,5") << "both frames of the row, by number";

    // The nearest miss as expert info, the direction from the packet's flags.
    const std::vector<std::string> misses = MatcherMisses(capture, Document());
    EXPECT_EQ(misses[0].rfind("no frame: header byte 1 is 0x06, frame ", 0), 0u) << misses[0];
    EXPECT_EQ(misses[1].rfind("no frame: the row ends after 4 bytes, frame ", 0), 0u);
    const CliRun why = Tshark(capture, "-T fields -e _ws.expert.message");
    EXPECT_EQ(Misses(why.out), misses);
    const CliRun directions = Tshark(capture, "-T fields -e velk.direction");
    std::vector<std::string> expected;
    for (const std::string& line : SplitLines(live.out))
        expected.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(SplitLines(directions.out), expected) << "the first column of the live rows";
}

// A module before V3 reports no direction: every frame is tried, as the
// replay does; an empty packet and one longer than every frame.
TEST_F(Dissector, AModuleBeforeV3IsMatchedWithoutDirection) {
    MonitorRecordStore store;
    auto add = [&](std::vector<uint8_t> data) {
        MonitorRecord r;
        std::copy(data.begin(), data.end(), r.Data());
        r.SetSize(static_cast<uint16_t>(data.size()));
        ASSERT_TRUE(store.Add(r));
    };
    add({0x02, 0x7F, 0x01, 0xAA, 0xBB, 0x5A, 0x03});  // HEXQ, a Send frame, received
    add({0x06, 1, 2, 3, 4, 0x03});
    add({});
    add({0x1B, 0x0D, 0x0D});
    const std::string capture = dir.File("v2.pcapng");
    ASSERT_TRUE(WritePcapng(capture, store, {5, 232, 2}));
    const std::vector<std::string> replay = Replay(capture);
    EXPECT_EQ(replay, (std::vector<std::string>{Label(3), Label(1) + ", " + Label(5), "", ""}));
    const CliRun fields = Tshark(capture, "-T fields -E quote=n -e velk.frame");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(SplitLines(fields.out), replay);
    const CliRun why = Tshark(capture, "-T fields -e _ws.expert.message");
    const std::vector<std::string> misses = MatcherMisses(capture, Document());
    EXPECT_EQ(misses.back().rfind("no frame: the row has 3 bytes, frame ", 0), 0u);
    EXPECT_EQ(Misses(why.out), misses);
}

// The file's frames are of channel 232: a capture of the RS-422 side is
// named by none of them, as the replay refuses to match it.
TEST_F(Dissector, ACaptureOfTheOtherChannelIsNamedByNone) {
    MonitorRecordStore store;
    MonitorRecord r;
    const uint8_t bytes[] = {0x06, 1, 2, 3, 4, 0x03};  // ACK_RX's layout
    std::copy(std::begin(bytes), std::end(bytes), r.Data());
    r.SetSize(sizeof bytes);
    ASSERT_TRUE(store.Add(r));
    const std::string capture = dir.File("rs422.pcapng");
    ASSERT_TRUE(WritePcapng(capture, store, {0, 422, 3}));
    const CliRun replay = RunCli(
        dir, Quote(program) + " monitor --replay " + Quote(capture) + " --match " + Quote(frm));
    EXPECT_EQ(replay.status, 1);
    const CliRun fields =
        Tshark(capture, "-T fields -E quote=n -e velk.frame -e _ws.expert.message");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(Misses(fields.out),
              std::vector<std::string>{
                  "no frame: the capture is of channel 422, the frames of channel 232"});
    EXPECT_EQ(fields.out.substr(0, 1), "\t") << "velk.frame is empty";
}

// Quotes, backslashes, a Lua long bracket and Latin-1 in a name stay the
// name: the script loads, and the field shows it in UTF-8.
TEST_F(Dissector, NamesCannotChangeWhatTheScriptDoes) {
    const std::string odd = "]]\"\\'\xC4--)";
    Image image = Document();
    FrameRecord r = FrameRecord::From(image, 6);
    r.SetName(odd);
    r.StoreTo(image, 6);
    WriteImage(frm, image);
    const CliRun made =
        RunCli(dir, Quote(program) + " dissector " + Quote(frm) + " >" + Quote(lua) + "; echo $?");
    ASSERT_EQ(made.out, "0\n");
    MonitorRecordStore store;
    MonitorRecord rec;
    rec.Data()[0] = 0x1B;
    rec.Data()[1] = 0x0D;
    rec.SetSize(2);
    rec.SetDirection(1);
    ASSERT_TRUE(store.Add(rec));
    const std::string capture = dir.File("odd.pcapng");
    ASSERT_TRUE(WritePcapng(capture, store, {0, 232, 3}));
    const CliRun fields = Tshark(capture, "-T fields -E quote=n -e velk.name");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(fields.out, Latin1ToUtf8(odd) + "\n") << fields.err;
    EXPECT_EQ(fields.err.find("Lua"), std::string::npos) << fields.err;
}

}  // namespace
}  // namespace velk::test

#endif
