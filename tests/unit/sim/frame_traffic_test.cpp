// Traffic made from a frame file, through the in-process simulator into the
// monitor's poll and the matcher: every row is one of the file's frames.

#include "sim/frame_traffic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "monitor/monitor_poll.h"
#include "monitor/record_match.h"
#include "sim/sim_options.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"
#include "tests/unit/link/link_fixture.h"

namespace velk::test {
namespace {

using sim::FrameTrafficSpec;

// POLL: ENQ '0' "RD", a Convert array of 3 (six characters), EOT, an ASCII
// BCC; ACK_RX: ACK, four bytes, ETX; HEXQ: STX 7F 01, two bytes, a hex BCC,
// ETX. Frame 5 has no direction, frame 6 no byte: the traffic leaves them out.
Image TrafficDocument() {
    // The leading numbers are the frames' places in the list, with gaps at 2 and 4. Results use
    // these numbers and not a running count, so the third usable frame is 3. The number after each
    // name is the direction: 1 for Send, 2 for Receive, 0 for none.
    return DocumentOf({
        {0,
         {"POLL",
          1,
          {0x05, '0'},
          {{SegmentType::ConstAscii, "RD", 2}, {SegmentType::ArrayConvert, "SD1", 3}},
          {0x04, BccMarker},
          2,
          1}},
        {1, {"ACK_RX", 2, {0x06}, {{SegmentType::ArrayNone, "RD1", 4}}, {0x03}}},
        {3,
         {"HEXQ",
          1,
          {0x02},
          {{SegmentType::ConstHex, "\x7F\x01", 2}, {SegmentType::ArrayNone, "SD1", 2}},
          {BccMarker, 0x03},
          4,
          2}},
        {5, {"NODIR", 0, {0x02}, {}, {0x03}}},
        {6, {"EMPTY", 1, {}, {}, {}}},
    });
}

// Lower-case a to f do not count, so the tests also hold the simulator to upper-case hex.
bool IsHexDigit(uint8_t c) {
    return std::isdigit(c) || (c >= 'A' && c <= 'F');
}

class FrameTrafficTest : public LinkFixture {
  protected:
    FrameTrafficTest() {
        // The simulator's monitor and the polls share one fake clock, so advancing it in Collect
        // is what makes frames due.
        plc.Monitor().SetClock(&clock);
        document = TrafficDocument();
        path = dir.File("poll.frm");
        // The file the simulator reads and the document Named matches against are the same image,
        // so a row without a name points to the traffic and not to differing definitions.
        WriteImage(path, document);
    }

    // The options as velk-plc-sim takes them, applied to the fixture's PLC.
    void Start(std::vector<std::string> args) {
        sim::SimOptions o;
        std::string error;
        // Traffic is refused for a slot without a module, so slot 0 is filled first.
        args.insert(args.begin(), {"--slot", "0"});
        ASSERT_TRUE(sim::ParseSimOptions(args, o, error)) << error;
        plc.Monitor().Apply(o.traffic);
    }

    // Polls every 20 ms, as the monitor does, until n rows are stored.
    void Collect(int n) {
        // The limit allows 50 polls of 20 ms, one second of fake time, for each row. Traffic that
        // stops short therefore ends in the failed count below and not in an endless loop.
        for (int tick = 0; tick < 50 * n && store.GetCount() < n; ++tick) {
            clock.Advance(20);
            const PollResult r =
                PollMonitor(link, owner, {0, kMonitorChannel232, DecodeFullRecord}, store);
            ASSERT_TRUE(r.KeepPolling());
        }
        ASSERT_EQ(store.GetCount(), n);
    }

    // The frame each row is, as the monitor's Frame column names it; -1
    // when none or several match.
    std::vector<int> Named() const {
        const FrameLayouts layouts(document);
        std::vector<int> frames;
        for (int32_t i = 0; i < store.GetCount(); ++i) {
            const FrameMatchResult m = MatchRecord(layouts, store.Get(i), 3);
            // A row that fits several frames also counts as -1, so an ambiguous match cannot pass
            // for the right frame.
            frames.push_back(m.frames.size() == 1 ? m.frames[0] : -1);
        }
        return frames;
    }

    TempDir dir;
    Image document;
    std::string path;
    MonitorRecordStore store;
};

TEST_F(FrameTrafficTest, FramesInTurnAreNamedRowByRowAsTheFileDefinesThem) {
    Start({"--traffic-frames", "0:232:" + path + ",rate=50/s,mode=4"});
    Collect(7);
    // Seven rows are two full rounds of the three usable frames and the start of a third, which
    // shows that the order wraps around.
    EXPECT_EQ(Named(), (std::vector<int>{0, 1, 3, 0, 1, 3, 0}));
    for (int32_t i = 0; i < store.GetCount(); ++i) {
        const MonitorRecord row = store.Get(i);
        const int frame = Named()[static_cast<size_t>(i)];
        EXPECT_EQ(row.Direction(), frame == 1 ? 0 : 1) << "Send transmitted, Receive received";
        EXPECT_EQ(row.Mode(), 4);
        const uint8_t* d = row.Data();
        if (frame == 0) {
            // ENQ and '0', "RD", six array characters, EOT and two BCC digits make 13 bytes. The
            // array therefore lies at offsets 4 to 9, EOT at 10 and the BCC at 11 and 12.
            ASSERT_EQ(row.Size(), 2 + 2 + 6 + 1 + 2);
            for (int k = 4; k < 10; ++k)
                EXPECT_TRUE(IsHexDigit(d[k])) << "a Convert array travels as hex text";
            EXPECT_TRUE(IsHexDigit(d[11]) && IsHexDigit(d[12])) << "an ASCII BCC is two digits";
        }
        if (frame == 3) {
            EXPECT_EQ(row.Size(), 1 + 2 + 2 + 1 + 1) << "a hex BCC is one byte";
        }
    }
    // Arrays are filled afresh for every frame.
    const MonitorRecord first = store.Get(0), again = store.Get(3);
    // Rows 0 and 3 are both frame 0, one round of three apart, and offsets 4 to 9 hold its array.
    EXPECT_NE(std::string(first.Data() + 4, first.Data() + 10),
              std::string(again.Data() + 4, again.Data() + 10));
}

TEST_F(FrameTrafficTest, RandomOrderIsSeededAndStillNamesEveryRow) {
    Start({"--traffic-frames", "0:232:" + path + ",rate=50/s,order=random,seed=7"});
    Collect(30);
    const std::vector<int> named = Named();
    EXPECT_EQ(std::set<int>(named.begin(), named.end()), (std::set<int>{0, 1, 3}));
    // The seed is fixed, so this comparison comes out the same on every run and cannot fail by
    // chance.
    EXPECT_NE(std::vector<int>(named.begin(), named.begin() + 6),
              (std::vector<int>{0, 1, 3, 0, 1, 3}));

    // The same seed, the same traffic.
    sim::SimOptions o;
    std::string error;
    ASSERT_TRUE(sim::ParseSimOptions(
        {"--traffic-frames", "0:232:" + path + ",rate=50/s,order=random,seed=7"}, o, error));
    // A second maker built from the same options must repeat the sizes and the bytes, so the seed
    // governs the array contents as well as the order of the frames.
    std::unique_ptr<sim::FrameMaker> maker = sim::MakeFrameTraffic(o.traffic.frameFiles[0]);
    for (int32_t i = 0; i < 30; ++i) {
        const sim::MonitoredFrame f = maker->Next();
        const MonitorRecord row = store.Get(i);
        ASSERT_EQ(f.data.size(), row.Size()) << i;
        EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), row.Data())) << i;
    }
}

TEST_F(FrameTrafficTest, TrafficFileLinesNameFramesOfTheFile) {
    const std::string lines = dir.File("traffic.txt");
    // The tx line sends the bytes 41 and 42, which fit no frame of the file, so its row is named
    // -1 between the two frame lines.
    std::ofstream(lines) << "# frames by their number in the list\n"
                            "0 232 frame 3\n"
                            "0 232 tx 3 41 42\n"
                            "0 232 frame 1\n";
    // rate=0: the file only names the frames of the lines.
    Start({"--traffic-file", lines, "--traffic-frames", "0:232:" + path + ",rate=0"});
    Collect(3);
    std::vector<int> named = Named();
    EXPECT_EQ(named, (std::vector<int>{3, -1, 1}));
    EXPECT_EQ(store.Get(0).Direction(), 1);
    EXPECT_EQ(store.Get(2).Direction(), 0);
    // Each line is sent once: after three rows nothing is left waiting.
    EXPECT_EQ(plc.Monitor().Pending(0, 232), 0u);
}

TEST_F(FrameTrafficTest, OptionsThatCannotWorkAreRefusedWithTheReason) {
    const std::string other = dir.File("rs422.frm");
    // The frame itself is usable; only the file's channel, 422, disagrees with the option.
    WriteImage(other, DocumentOf({{0, {"X", 1, {0x02}, {}, {0x03}}}}, 422));
    const std::string nothing = dir.File("nothing.frm");
    // The file can be read, but its one frame has no direction, which leaves nothing to send.
    WriteImage(nothing, DocumentOf({{5, {"NODIR", 0, {0x02}, {}, {0x03}}}}));
    const std::string lines = dir.File("lines.txt");
    // Number 2 is one of the gaps in the document, below the highest frame number, so a plain
    // range check would not catch it.
    std::ofstream(lines) << "0 232 frame 2\n";
    const std::string lines422 = dir.File("lines422.txt");
    std::ofstream(lines422) << "\n0 422 frame 0\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of the message
    } cases[] = {
        {{"--traffic-frames", "0:232"}, "takes SLOT:CHANNEL:FILE.frm"},
        {{"--traffic-frames", "56:232:" + path},
         "--traffic-frames slot takes a whole number from 0 to 55; 56 is too large"},
        {{"--traffic-frames", "0:485:" + path},
         "--traffic-frames channel takes 232 or 422, not 485"},
        {{"--traffic-frames", "0:232:" + path + ",rate=fast"},
         "--traffic-frames rate takes a number from 0 to 10000; fast is not a number"},
        {{"--traffic-frames", "0:232:" + path + ",order=reverse"},
         "--traffic-frames order takes turn or random, not reverse"},
        {{"--traffic-frames", "0:232:" + dir.File("missing.frm")}, "cannot read frame file"},
        {{"--traffic-frames", "0:232:" + other}, "holds the frames of channel 422, not 232"},
        {{"--traffic-frames", "0:232:" + nothing}, "defines no Send or Receive frame"},
        {{"--traffic-frames", "4:232:" + path}, "traffic for slot 4, which holds no module"},
        {{"--traffic-frames", "0:232:" + path, "--traffic-frames", "0:232:" + path}, "twice"},
        {{"--traffic-frames", "0:232:" + path, "--traffic-file", lines},
         "lines.txt:1: " + path + " has no frame 2"},
        {{"--traffic-frames", "0:232:" + path, "--traffic-file", lines422},
         "lines422.txt:2: frame 0 of slot 0 channel 422: no --traffic-frames file"},
    };
    for (const Case& c : cases) {
        sim::SimOptions o;
        std::string error;
        std::vector<std::string> args = c.args;
        // Slot 0 is the only one with a module. That makes slot 4 a valid number with nothing in
        // it, while 56 is already out of range.
        args.insert(args.begin(), {"--slot", "0"});
        EXPECT_FALSE(sim::ParseSimOptions(args, o, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(FrameTrafficSpec, KeysStandAtTheEndSoAFileNameMayHoldCommas) {
    TempDir dir;
    const std::string path = dir.File("a,b.frm");
    WriteImage(path, TrafficDocument());
    FrameTrafficSpec spec;
    std::string error;
    // Keys are taken off the end for as long as the last piece is one. After seed and rate are
    // gone, "b.frm" is no key, so the rest, comma included, is the file name.
    ASSERT_TRUE(sim::ParseFrameTrafficSpec("0:232:" + path + ",seed=9,rate=2.5/s", spec, error))
        << error;
    EXPECT_EQ(spec.path, path);
    EXPECT_EQ(spec.seed, 9u);
    EXPECT_DOUBLE_EQ(spec.ratePerSecond, 2.5);
    // The text names no order, so frames go in turn by default.
    EXPECT_EQ(spec.order, FrameTrafficSpec::Order::Turn);
    // The frames without a direction or without bytes are dropped while the option is parsed,
    // before any traffic is made.
    EXPECT_EQ(spec.frames, (std::vector<int>{0, 1, 3}));
}

TEST(FrameTrafficSpec, FileKeyNamesAFileWhoseNameEndsLikeAKey) {
    TempDir dir;
    const std::string path = dir.File("x,rate=5.frm");
    WriteImage(path, TrafficDocument());
    FrameTrafficSpec spec;
    std::string error;
    // Read from the end, the name's tail is taken for a key.
    EXPECT_FALSE(sim::ParseFrameTrafficSpec("0:232:" + path, spec, error));
    EXPECT_NE(error.find("--traffic-frames rate"), std::string::npos) << error;
    // After file= the rest of the text is the name, even where it looks like a key, so other keys
    // have to stand before it.
    for (const std::string& text : {"0:232:file=" + path, "0:232:rate=2/s,mode=4,file=" + path}) {
        ASSERT_TRUE(sim::ParseFrameTrafficSpec(text, spec, error)) << text << ": " << error;
        EXPECT_EQ(spec.path, path);
        EXPECT_EQ(spec.frames, (std::vector<int>{0, 1, 3}));
    }
    // These values come from the second text, the last one the loop parsed.
    EXPECT_DOUBLE_EQ(spec.ratePerSecond, 2);
    EXPECT_EQ(spec.mode, 4);
    // An empty name is refused, and so is the unknown key speed in the next call, although the
    // file it names exists.
    EXPECT_FALSE(sim::ParseFrameTrafficSpec("0:232:rate=2/s,file=", spec, error));
    EXPECT_FALSE(sim::ParseFrameTrafficSpec("0:232:speed=2,file=" + path, spec, error));
}

TEST(FrameTrafficSpec, AFrameOf512BytesIsNoTrafficOfAModuleBeforeV3) {
    TempDir dir;
    const std::string path = dir.File("long.frm");
    // One byte STX, two arrays of 255 and one byte ETX add up to 512, just one more than the 511 a
    // V2.0 module sends.
    WriteImage(
        path,
        DocumentOf({{0,
                     {"LONG",
                      1,
                      {0x02},
                      {{SegmentType::ArrayNone, "SD1", 255}, {SegmentType::ArrayNone, "SD2", 255}},
                      {0x03}}}}));
    sim::SimOptions v3, v2;
    std::string error;
    ASSERT_TRUE(
        sim::ParseSimOptions({"--slot", "0=V3.1", "--traffic-frames", "0:232:" + path}, v3, error))
        << error;
    ASSERT_EQ(v3.traffic.frameFiles.size(), 1u);
    // Confirms the length first: with a shorter frame the V2.0 case below would no longer test the
    // limit.
    ASSERT_EQ(v3.traffic.frameFiles[0].longest, 512u) << "the frame is not 512 bytes long";
    EXPECT_FALSE(
        sim::ParseSimOptions({"--slot", "0=V2.0", "--traffic-frames", "0:232:" + path}, v2, error));
    EXPECT_NE(error.find("has a frame of 512 bytes: slot 0 holds a V2.0 module, which sends "
                         "frames of at most 511 bytes"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace velk::test
