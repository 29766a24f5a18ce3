/*
 * Checks how the simulated PLC hands monitored serial traffic to a polling tool, and how that
 * traffic is described in options and files. Frames, end marks and raw payloads wait in a queue
 * for each slot and channel, filled directly, from a file or by a generator. A request with chunk
 * index 0 starts or restarts the frame at the head of the queue, and rising indexes fetch the rest
 * until a chunk is marked as the last. Time comes from a fake clock that must be given to the
 * monitor before timed traffic is asked for, so stamps and frame rates are exact.
 */
#include "sim/monitor_traffic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/plc_simulator.h"
#include "sim/sim_options.h"
#include "support/core/temp_dir.h"

namespace velk::sim {
namespace {

// A monitor reply taken apart.
struct Chunk {
    bool ack = false;
    // Stays -1 unless the reply was a NAK, so comparing it with an expected code also fails for an
    // acknowledged reply.
    int nakCode = -1;
    std::string mark, index;
    int count = -1;
    std::string data;  // hex
};

// Takes a reply apart by position. A NAK carries its code as two hex digits, while a reply under
// four bytes gives a Chunk with its defaults.
Chunk Parse(const Reply& reply) {
    const std::vector<uint8_t> b = reply.Bytes();
    Chunk c;
    if (b.size() < 4)
        return c;
    const std::string text(b.begin(), b.end());
    if (b[0] == 0x15) {
        c.nakCode = std::stoi(text.substr(1, 2), nullptr, 16);
        return c;
    }
    c.ack = b[0] == 0x06 && b[1] == 'z';
    // Drops the two leading bytes and the three trailing ones. What is left is mark, index and
    // count with two characters each, then the data: "11003C" at its start means more follows,
    // chunk 0, 60 bytes.
    const std::string field = text.substr(2, text.size() - 5);
    c.mark = field.substr(0, 2);
    c.index = field.substr(2, 2);
    c.count = std::stoi(field.substr(4, 2), nullptr, 16);
    c.data = field.substr(6);
    return c;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return HexOf(bytes.data(), bytes.size());
}

class MonitorTrafficTest : public ::testing::Test {
  protected:
    // The simulator keeps using this clock, so advancing it in a test moves the monitor's time
    // directly.
    MonitorTrafficTest() : plc(Config()) { plc.Monitor().SetClock(&clock); }
    static PlcConfig Config() {
        PlcConfig c;
        // Slot 0 gives full records, slot 5 data only, and slot 9 has a version that cannot be
        // read. The other slots have no module.
        c.modules = {{0, "V3.1"}, {5, "V2.0"}, {9, "junk"}};
        return c;
    }
    // Slot, index and size go out as two hex digits each, so slot 0, channel "55" and the default
    // size give "z40055003C". Channel "55" reads the 232 queue and "66" the 422 queue.
    Chunk Ask(int slot, const char* channel, int index, int size = 60) {
        char text[16];
        std::snprintf(text, sizeof text, "z4%02X%s%02X%02X", slot, channel, index, size);
        return Parse(plc.HandleText(text));
    }
    // Every chunk of the next frame, asked as the tool asks.
    std::vector<Chunk> Collect(int slot, const char* channel, int size = 60) {
        std::vector<Chunk> chunks;
        for (int i = 0; i < 100; ++i) {
            chunks.push_back(Ask(slot, channel, i, size));
            // A NAK or any mark other than "11" ends the frame. That chunk is kept too, so the
            // result has at least one element, and for a NAK its data is empty.
            if (!chunks.back().ack || chunks.back().mark != "11")
                break;
        }
        return chunks;
    }
    static std::string Joined(const std::vector<Chunk>& chunks) {
        std::string all;
        for (const Chunk& c : chunks)
            all += c.data;
        return all;
    }

    // Declared before plc so that it is destroyed after it, because the monitor holds its address.
    platform::FakeClock clock;
    PlcSimulator plc;
};

// Three refusals are told apart: 0x68 when the module has nothing waiting, 0xDC when the slot is
// empty, and 0x02 when the request itself is wrong, as with the non-hex size "3G".
TEST_F(MonitorTrafficTest, NothingWaitingIsNak68AndEmptySlotsAreNakDC) {
    EXPECT_EQ(Ask(0, "55", 0).nakCode, 0x68);
    EXPECT_EQ(Ask(0, "66", 0).nakCode, 0x68);
    EXPECT_EQ(Ask(1, "55", 0).nakCode, 0xDC);
    EXPECT_EQ(Parse(plc.HandleText("z40055003G")).nakCode, 0x02);
    EXPECT_EQ(Ask(0, "55", 0, 0).nakCode, 0x02) << "a chunk size of 0";
    EXPECT_EQ(Ask(0, "55", 1).nakCode, 0x02) << "no frame in progress";
}

TEST_F(MonitorTrafficTest, AVersion3FrameComesAsTheRecordImageInChunks) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    clock.Advance(12340);
    // Without a stamp of its own the frame takes the clock's time in units of 10 ms: 12340 ms
    // becomes 1234, or 0x04D2, sent as D2 04 00 00.
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 4, data, std::nullopt});
    EXPECT_EQ(Ask(0, "66", 0).nakCode, 0x68) << "the other channel has nothing";
    EXPECT_EQ(plc.Monitor().Pending(0, 232), 1u);

    const std::vector<Chunk> chunks = Collect(0, "55");
    ASSERT_EQ(chunks.size(), 2u);  // 12 + 100 bytes in chunks of 60
    EXPECT_EQ(chunks[0].mark, "11");
    EXPECT_EQ(chunks[0].index, "00");
    EXPECT_EQ(chunks[0].count, 60);
    EXPECT_EQ(chunks[1].mark, "00");
    EXPECT_EQ(chunks[1].index, "01");
    EXPECT_EQ(chunks[1].count, 52);
    // direction 1, mode 4, size 100, 0, stamp 1234 (12.34 s) little-endian.
    EXPECT_EQ(Joined(chunks),
              "0100"
              "0400"
              "6400"
              "0000"
              "D2040000" +
                  Hex(data));
    // Once its last chunk is fetched the frame leaves the queue and counts as delivered, so the
    // next request finds nothing.
    EXPECT_EQ(plc.Monitor().Pending(0, 232), 0u);
    EXPECT_EQ(plc.Monitor().Delivered(0, 232), 1);
    EXPECT_EQ(Ask(0, "55", 0).nakCode, 0x68);
}

// The V2.0 module sends no 12-byte record header, so direction, mode and the stamp 7 do not appear
// in the reply. Five bytes in chunks of 2 come as 2, 2 and 1.
TEST_F(MonitorTrafficTest, AVersion2FrameIsDataOnlyAndChunksFollowTheRequestedSize) {
    plc.QueueMonitorFrame(5, 422, MonitoredFrame{0, 3, {0x41, 0x42, 0x43, 0x44, 0x45}, 7});
    const std::vector<Chunk> chunks = Collect(5, "66", 2);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].data, "4142");
    EXPECT_EQ(chunks[2].data, "45");
    EXPECT_EQ(chunks[2].mark, "00");

    // An unreadable version counts as an old module too; more than 60 bytes
    // a chunk are never sent.
    plc.QueueMonitorFrame(9, 232, MonitoredFrame{1, 3, std::vector<uint8_t>(70, 0x33), 0});
    // The request asks for 200 bytes, but the chunk is held to 60, so 70 bytes come as 60 and 10.
    const std::vector<Chunk> big = Collect(9, "55", 200);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].count, 60);
    EXPECT_EQ(big[1].count, 10);
}

// The first frame's record is 12 + 100 = 112 bytes and needs two chunks, which leaves it in
// progress after index 0. An index out of turn is refused without losing the frame, and asking for
// index 0 again repeats it instead of moving on to the second frame.
TEST_F(MonitorTrafficTest, IndexZeroRestartsAFrameAndAnIndexOutOfTurnIsRefused) {
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, std::vector<uint8_t>(100, 0x11), 0});
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{0, 3, {0x22}, 0});
    const Chunk first = Ask(0, "55", 0);
    EXPECT_EQ(Ask(0, "55", 5).nakCode, 0x02);
    const Chunk again = Ask(0, "55", 0);
    EXPECT_EQ(again.data, first.data) << "the lost frame starts over";
    EXPECT_EQ(Ask(0, "55", 1).mark, "00");
    // The second frame comes only after the first one's last chunk: direction 0, mode 3, size 1,
    // stamp 0 and the byte 22.
    EXPECT_EQ(Joined(Collect(0, "55")),
              "0000"
              "0300"
              "0100"
              "0000"
              "00000000"
              "22");
}

// An end mark arrives as a single last chunk with the data FFFF. It can be queued like a frame or
// set to appear after a number of frames.
TEST_F(MonitorTrafficTest, EndMarksFromTheQueueAndAfterNFrames) {
    plc.Monitor().QueueEndMark(0, 232);
    Chunk end = Ask(0, "55", 0);
    EXPECT_EQ(end.mark, "00");
    EXPECT_EQ(end.data, "FFFF");

    // With the limit at 2, the replies are two frames, the end mark and then the third frame. Each
    // record is 13 bytes and fits one chunk, so every request with index 0 moves on to the next
    // item.
    plc.Monitor().SetEndAfter(0, 232, 2);
    for (int i = 0; i < 3; ++i)
        plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x01}, 0});
    EXPECT_NE(Ask(0, "55", 0).data, "FFFF");
    EXPECT_NE(Ask(0, "55", 0).data, "FFFF");
    EXPECT_EQ(Ask(0, "55", 0).data, "FFFF");
    EXPECT_NE(Ask(0, "55", 0).data, "FFFF") << "the third frame is still there";
    // Only the three frames are counted; neither of the two end marks is.
    EXPECT_EQ(plc.Monitor().Delivered(0, 232), 3);
}

// A raw payload gets no record header and is only cut into chunks: 130 bytes come as 60, 60 and
// 10.
TEST_F(MonitorTrafficTest, RawPayloadsGoOutAsGiven) {
    plc.Monitor().QueueRaw(5, 232, std::vector<uint8_t>(130, 0xAB));
    const std::vector<Chunk> chunks = Collect(5, "55");
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(Joined(chunks), Hex(std::vector<uint8_t>(130, 0xAB)));
}

// The generator's time starts with the first request, not when it is added. At 50 frames a second
// one frame falls due every 20 ms, so each tick of the loop below finds exactly one.
TEST_F(MonitorTrafficTest, AGeneratorMakesFramesAtItsRateFromTheFirstRequest) {
    TrafficSpec spec;
    spec.slot = 0;
    spec.channel = 232;
    spec.ratePerSecond = 50;
    spec.minSize = 8;
    spec.maxSize = 64;
    spec.mode = 4;
    clock.Advance(5000);  // before the first request nothing is made
    plc.Monitor().AddGenerator(spec);
    EXPECT_EQ(plc.Monitor().Pending(0, 232), 0u);

    std::vector<std::string> records;
    for (int tick = 0; tick < 50; ++tick) {  // one second of 20 ms ticks
        const std::string r = Joined(Collect(0, "55"));
        // A tick without a frame would give a NAK and so an empty string. Leaving those out makes
        // the count of 50 below show that no tick was without a frame.
        if (!r.empty())
            records.push_back(r);
        clock.Advance(20);
    }
    ASSERT_EQ(records.size(), 50u);
    // Offsets here count hex characters, two to a byte: direction at 0, mode at 4, size at 8,
    // stamp at 16 and data from 24.
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        EXPECT_EQ(r.substr(0, 4), i % 2 == 0 ? "0100" : "0000") << "alternating, transmitted first";
        EXPECT_EQ(r.substr(4, 4), "0400");
        // The size is little-endian, so its two bytes are swapped before reading: "4000" becomes
        // "0040", which is 64.
        const int size = std::stoi(r.substr(10, 2) + r.substr(8, 2), nullptr, 16);
        EXPECT_GE(size, 8);
        EXPECT_LE(size, 64);
        EXPECT_EQ(r.size(), 24u + 2 * static_cast<size_t>(size));
        // The four stamp bytes are put in reverse order for the same reason. The first request
        // came at 5000 ms, so the stamps run 500, 502, 504 and so on.
        const long stamp = std::stol(
            r.substr(22, 2) + r.substr(20, 2) + r.substr(18, 2) + r.substr(16, 2), nullptr, 16);
        EXPECT_EQ(stamp, 500 + 2 * static_cast<long>(i)) << "10 ms units, 20 ms apart";
    }

    // Not asked for a while: no backlog when monitoring starts again.
    clock.Advance(60000);
    // A minute at this rate would be 3000 frames, yet one is waiting and the next request gets
    // 0x68. The frames not made during the pause are not counted as dropped either.
    EXPECT_FALSE(Collect(0, "55")[0].data.empty());
    EXPECT_EQ(Ask(0, "55", 0).nakCode, 0x68);
    EXPECT_EQ(plc.Monitor().Dropped(0, 232), 0);
}

// Each frame carries its own number as data. After five more than the limit, the first one out
// still holds 00, so the queue kept the oldest frames and turned away the late ones.
TEST_F(MonitorTrafficTest, AFullQueueDropsTheNewestFrames) {
    for (size_t i = 0; i < kMonitorQueueLimit + 5; ++i)
        plc.QueueMonitorFrame(0, 422, MonitoredFrame{1, 3, {static_cast<uint8_t>(i)}, 0});
    EXPECT_EQ(plc.Monitor().Pending(0, 422), kMonitorQueueLimit);
    EXPECT_EQ(plc.Monitor().Dropped(0, 422), 5);
    EXPECT_EQ(Joined(Collect(0, "66")).substr(24), "00");
}

// Monitor requests and block reads share the same form and differ only in the two digits after the
// slot: 55 and 66 are monitor channels, while 22 is an area to read.
TEST_F(MonitorTrafficTest, MonitorRequestsHaveTheirOwnKindAndBlockReadsStillWork) {
    EXPECT_EQ(ClassifyRequest("z40055003C"), RequestKind::Monitor);
    EXPECT_EQ(ClassifyRequest("z40066003C"), RequestKind::Monitor);
    EXPECT_EQ(ClassifyRequest("z40022003C"), RequestKind::BlockRead);
    EXPECT_EQ(RequestKindFromName("monitor"), RequestKind::Monitor);
    EXPECT_STREQ(RequestKindName(RequestKind::Monitor), "monitor");
    EXPECT_EQ(Parse(plc.HandleText("z40022003C")).ack, true) << "frame image read";
    // With nothing queued the answer would be 0x68, so getting 0x4D shows that the fault for this
    // kind of request is applied first.
    plc.AddFault(Fault{FaultKind::Nak, RequestKind::Monitor, 1, 0x4D});
    EXPECT_EQ(Ask(0, "55", 0).nakCode, 0x4D);
}

// A spec is slot, channel and a list of settings. The "/s" after the rate may be left out, and a
// single size sets both minimum and maximum, so size=512 gives 512 for each.
TEST(TrafficOptions, SpecsAndTheirErrors) {
    TrafficSpec spec;
    std::string error;
    ASSERT_TRUE(ParseTrafficSpec("3:422:rate=50/s,size=8..64", spec, error)) << error;
    EXPECT_EQ(spec.slot, 3);
    EXPECT_EQ(spec.channel, 422);
    EXPECT_DOUBLE_EQ(spec.ratePerSecond, 50);
    EXPECT_EQ(spec.minSize, 8);
    EXPECT_EQ(spec.maxSize, 64);
    ASSERT_TRUE(ParseTrafficSpec("0:232:rate=2.5,size=512,mode=5,end-after=10,seed=9", spec, error))
        << error;
    EXPECT_DOUBLE_EQ(spec.ratePerSecond, 2.5);
    EXPECT_EQ(spec.minSize, 512);
    EXPECT_EQ(spec.maxSize, 512);
    EXPECT_EQ(spec.mode, 5);
    EXPECT_EQ(spec.endAfter, 10);
    EXPECT_EQ(spec.seed, 9u);
    for (const char* bad :
         {"0:232", "56:232:rate=1", "0:233:rate=1", "0:232:rate=0", "0:232:rate=-3/s",
          "0:232:rate=x", "0:232:size=9..8", "0:232:size=1..513", "0:232:end-after=0",
          "0:232:speed=3", "x:232:rate=1"}) {
        // Cleared for each row so that a message left by the row before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(ParseTrafficSpec(bad, spec, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(TrafficOptions, FileLinesAndTheCommandLine) {
    std::optional<TrafficFileEntry> e;
    std::string error;
    // Data bytes may be written apart or run together, and everything from the # on is ignored.
    // "tx" gives direction 1 and "rx" direction 0.
    ASSERT_TRUE(ParseTrafficLine("0 232 tx 4 02 41 0303  # STX A ETX ETX", e, error)) << error;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->frame.direction, 1);
    EXPECT_EQ(e->frame.mode, 4);
    EXPECT_EQ(e->frame.data, (std::vector<uint8_t>{0x02, 0x41, 0x03, 0x03}));
    ASSERT_TRUE(ParseTrafficLine("5 422 rx 3", e, error));
    EXPECT_EQ(e->frame.direction, 0);
    EXPECT_TRUE(e->frame.data.empty());
    ASSERT_TRUE(ParseTrafficLine("5 422 end", e, error));
    EXPECT_TRUE(e->endMark);
    // A line with only a comment is valid but yields no entry, so callers must check both the
    // return value and whether e holds something.
    ASSERT_TRUE(ParseTrafficLine("   # nothing", e, error));
    EXPECT_FALSE(e);
    for (const char* bad : {"0 232", "0 232 up 3 41", "0 232 tx", "0 232 tx 3 4", "0 232 tx 3 4G",
                            "0 232 end 1", "0 999 tx 3 41", "99 232 tx 3 41"})
        EXPECT_FALSE(ParseTrafficLine(bad, e, error)) << bad;

    test::TempDir dir;
    const std::string path = dir.File("traffic.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is parsed. One line ends in CR LF to check that the CR is not taken for data.
    std::ofstream(path) << "# monitored frames\n0 232 tx 3 414243\r\n0 232 rx 3 06\n0 232 end\n";
    SimOptions options;
    ASSERT_TRUE(ParseSimOptions({"--traffic-file", path, "--traffic", "0:422:rate=10/s,size=4"},
                                options, error))
        << error;
    ASSERT_EQ(options.traffic.entries.size(), 3u);
    ASSERT_EQ(options.traffic.generators.size(), 1u);

    std::ofstream(dir.File("bad.txt")) << "0 232 tx 3 41\n0 232 tx 3 4\n";
    SimOptions bad, missing;
    EXPECT_FALSE(ParseSimOptions({"--traffic-file", dir.File("bad.txt")}, bad, error));
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos) << error;
    EXPECT_FALSE(ParseSimOptions({"--traffic-file", dir.File("missing.txt")}, missing, error));
    // Traffic is accepted only for a slot that has a module. With --slot 3 alone slot 0 is empty,
    // so a generator for slot 0 is refused and one for slot 3 is taken.
    SimOptions noModule;
    EXPECT_FALSE(ParseSimOptions({"--slot", "3", "--traffic", "0:232:rate=1"}, noModule, error));
    EXPECT_NE(error.find("slot 0"), std::string::npos) << error;
    SimOptions slot3;
    EXPECT_TRUE(ParseSimOptions({"--slot", "3", "--traffic", "3:232:rate=1"}, slot3, error))
        << error;

    // Applied, the file's frames come out in order, then its end mark.
    platform::FakeClock clock;
    SimOptions fileOnly;
    ASSERT_TRUE(ParseSimOptions({"--traffic-file", path}, fileOnly, error));
    // Only the plc part of the options goes in here. The traffic is a separate member, handed over
    // by Apply once the clock is set, and the unmoved clock explains the zero stamps below.
    PlcSimulator plc(fileOnly.plc);
    plc.Monitor().SetClock(&clock);
    plc.Monitor().Apply(fileOnly.traffic);
    // Pending counts the end mark along with the two frames.
    EXPECT_EQ(plc.Monitor().Pending(0, 232), 3u);
    EXPECT_EQ(Parse(plc.HandleText("z40055003C")).data,
              "0100030003000000"
              "00000000"
              "414243");
    EXPECT_EQ(Parse(plc.HandleText("z40055003C")).data,
              "0000030001000000"
              "00000000"
              "06");
    EXPECT_EQ(Parse(plc.HandleText("z40055003C")).data, "FFFF");
}

// The number is read up to the point and may have several digits. Text without one gives -1, and
// such a module is treated like an old one that sends data only.
TEST(TrafficOptions, MajorVersions) {
    EXPECT_EQ(MajorVersion("V3.1"), 3);
    EXPECT_EQ(MajorVersion("V2.0"), 2);
    EXPECT_EQ(MajorVersion("V12.4"), 12);
    EXPECT_EQ(MajorVersion("junk"), -1);
    EXPECT_EQ(MajorVersion("V"), -1);
}

}  // namespace
}  // namespace velk::sim
