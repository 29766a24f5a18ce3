// Monitor captures as pcapng: written, read back by our reader and by
// tshark, and refused with the right status when damaged or foreign.

#include "monitor/pcapng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Builds a record in memory without a decoder. The data must not be longer than 512 bytes, since
// the copy goes straight into the data field.
MonitorRecord Record(uint16_t direction, uint16_t mode, uint32_t stamp, std::vector<uint8_t> data) {
    MonitorRecord r;
    r.SetDirection(direction);
    r.SetMode(mode);
    r.SetTimeStamp(stamp);
    r.SetSize(static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), r.Data());
    return r;
}

// Gives each test the same four records in three forms: as a list to compare with, in a store, and
// as the finished pcapng bytes. The store has to be filled before BuildPcapng runs, because the
// bytes are made from it.
class Pcapng : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fills the whole data field. Multiplying by 7 and keeping the low byte passes through all
        // 256 values twice, so a lost or shifted byte shows up.
        std::vector<uint8_t> big(512);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<uint8_t>(i * 7);
        // The stamps include one close to the 32-bit limit, and the sizes run from one byte to a
        // full data field.
        records = {Record(1, 3, 999, {0x02, 0x41, 0x03}), Record(0, 4, 123456, {0x06}),
                   Record(1, 7, 0xFFFFFFF0u, big), Record(0, 0, 5, {0x00, 0x00})};
        for (const MonitorRecord& r : records)
            store.Add(r);
        bytes = BuildPcapng(store, source);
    }

    MonitorRecordStore store;
    std::vector<MonitorRecord> records;
    CaptureSource source{3, 422, 3};
    std::vector<uint8_t> bytes;
};

TEST_F(Pcapng, ReadsBackWhatItWrote) {
    const CaptureReadResult r = ReadPcapng(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, CaptureReadStatus::Ok) << r.error;
    EXPECT_EQ(r.source.slot, 3);
    EXPECT_EQ(r.source.channel, 422);
    EXPECT_EQ(r.source.moduleVersion, 3);
    ASSERT_EQ(r.records.size(), records.size());
    // Whole records are compared, header and unused data bytes included, so the reader must also
    // restore the zeros behind short data.
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(r.records[i].bytes == records[i].bytes) << i;
}

// Block boundaries of a well-formed file, from its own length fields.
std::vector<size_t> Boundaries(const std::vector<uint8_t>& b) {
    std::vector<size_t> out;
    size_t at = 0;
    // A block begins with a four-byte type and a four-byte total length, low byte first. The
    // condition keeps both inside the buffer, and adding the length leads to the next block.
    while (at + 8 <= b.size()) {
        at += b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | b[at + 7] << 24;
        out.push_back(at);
    }
    return out;
}

TEST_F(Pcapng, EveryCutIsABadFileUnlessItFallsBetweenBlocks) {
    const std::vector<size_t> ends = Boundaries(bytes);
    // One section header, one interface description and one block for each packet, which makes six
    // for the four records.
    ASSERT_EQ(ends.size(), 2 + records.size());
    ASSERT_EQ(ends.back(), bytes.size());
    // Twelve bytes hold the first block's type, length and byte-order magic. From there on a cut
    // file is recognisable as pcapng, so it must be reported as damaged and not as foreign.
    for (size_t n = 12; n < bytes.size(); ++n) {
        const CaptureReadResult r = ReadPcapng(bytes.data(), n);
        size_t packets = 0;
        bool boundary = false;
        for (size_t i = 0; i < ends.size(); ++i)
            if (ends[i] == n) {
                boundary = true;
                // The first two blocks hold no packets: a cut after block 0 or 1 leaves none, and
                // a cut after block 4 leaves three.
                packets = i >= 1 ? i - 1 : 0;
            }
        if (boundary) {
            EXPECT_EQ(r.status, CaptureReadStatus::Ok) << n;
            EXPECT_EQ(r.records.size(), packets) << n;
        } else {
            EXPECT_EQ(r.status, CaptureReadStatus::BadFile) << n;
            EXPECT_FALSE(r.error.empty()) << n;
        }
    }
}

// One four-byte field to overwrite, with the status and a part of the message that the reader must
// answer with.
struct Damage {
    const char* what;
    size_t offset;  // into the first packet block
    uint32_t value;
    CaptureReadStatus status;
    const char* error;
};

TEST_F(Pcapng, DamagedAndForeignFiles) {
    // The second boundary ends the interface description, which is where the first packet block
    // starts.
    const size_t epb = Boundaries(bytes)[1];
    const std::vector<Damage> table = {
        {"trailing length", 4, 0x1234, CaptureReadStatus::BadFile, "gives the length"},
        {"captured length beyond the block", 20, 400, CaptureReadStatus::BadFile,
         "claims more bytes than its block"},
        {"undefined interface", 8, 2, CaptureReadStatus::BadFile, "names interface 2"},
    };
    // Each row damages a fresh copy, so only one field is wrong at a time. The value goes in low
    // byte first: 400 becomes 90 01 00 00.
    for (const Damage& d : table) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i)
            b[epb + d.offset + i] = static_cast<uint8_t>(d.value >> (8 * i));
        const CaptureReadResult r = ReadPcapng(b.data(), b.size());
        EXPECT_EQ(r.status, d.status) << d.what;
        EXPECT_NE(r.error.find(d.error), std::string::npos) << d.what << ": " << r.error;
    }

    // Link type 1 is Ethernet. The file is still well formed, so the answer is that it is foreign,
    // not that it is damaged.
    std::vector<uint8_t> ethernet = bytes;
    ethernet[Boundaries(bytes)[0] + 8] = 1;  // the interface's link type
    EXPECT_EQ(ReadPcapng(ethernet.data(), ethernet.size()).status, CaptureReadStatus::NotMine);
    const std::string text = "Frame Monitor\r\n\r\nForm,Process Result,Size,Time,Frame Monitor\r\n";
    EXPECT_EQ(ReadPcapng(reinterpret_cast<const uint8_t*>(text.data()), text.size()).status,
              CaptureReadStatus::NotMine);
    // The little-endian magic of the older pcap format, followed by its version 2.4.
    const uint8_t classicPcap[24] = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0};
    EXPECT_EQ(ReadPcapng(classicPcap, sizeof classicPcap).status, CaptureReadStatus::NotMine);
    EXPECT_EQ(ReadPcapng(nullptr, 0).status, CaptureReadStatus::NotMine);
}

// A lost line is a comment on the first packet after it, or of the section
// when none came after; the reader gives the gaps back at their rows, and the
// packets' modes stay as they were.
TEST_F(Pcapng, GapsOfALostLineReadBackAtTheirRows) {
    // A gap's row is the index of the record that follows it. Two gaps share row 2 and must keep
    // their order, and row 4 equals the record count, so no packet comes after that one.
    const std::vector<CaptureGap> gaps = {
        {0, "line lost at 10:00:00; reconnected at 10:00:03"},
        {2, "line lost at 10:01:00; reconnected at 10:01:09"},
        {2, "line lost at 10:02:00; reconnected at 10:02:01"},
        {4, "line lost at 10:03:00; reconnected at 10:03:05"},
    };
    const std::vector<uint8_t> withGaps = BuildPcapng(store, source, gaps);
    const CaptureReadResult r = ReadPcapng(withGaps.data(), withGaps.size());
    ASSERT_EQ(r.status, CaptureReadStatus::Ok) << r.error;
    EXPECT_EQ(r.gaps, gaps);
    ASSERT_EQ(r.records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(r.records[i].bytes == records[i].bytes) << i;
    // Packets carry a descriptive comment even without gaps, as the tshark test shows, and the
    // reader must not take those for lost lines.
    EXPECT_TRUE(ReadPcapng(bytes.data(), bytes.size()).gaps.empty());
}

// Returns what the command writes to its standard output. A command that can't be started gives an
// empty string, and the exit status is dropped, so callers have to judge by the text.
std::string RunOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST_F(Pcapng, TsharkReadsPacketsBytesAndDirection) {
    // The shell looks the program up on the path; without it the test is skipped instead of
    // failing.
    if (std::system("command -v tshark >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tshark is not installed (./dev installs it)";
    TempDir dir;
    const std::string path = dir.File("capture.pcapng");
    std::string reason;
    ASSERT_TRUE(WritePcapng(path, store, source, &reason)) << reason;
    const std::string out = RunOutput(
        "tshark -r '" + path +
        "' -T fields -E separator=';' -e frame.len -e frame.packet_flags_direction -e data.data"
        " -e frame.comment -e frame.interface_description 2>/dev/null");
    // The fixture's 512-byte pattern as tshark prints it, two lowercase digits for each byte. The
    // cast wraps the product just as the fixture does.
    std::string big;
    for (int i = 0; i < 512; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(i * 7));
        big += hex;
    }
    // Direction 0x2 outbound (transmitted), 0x1 inbound (received).
    const std::string description = ";Velk I/F slot 3 channel 422 version 3\n";
    // Stamps count units of 10 ms, so 999 reads 00:00:09:990. Whole days are dropped: 0xFFFFFFF0
    // is 42949672.80 seconds, or 497 days and 8872.8 seconds, which reads 02:27:52:800.
    EXPECT_EQ(out, "3;0x00000002;024103;Transmission, mode 3 User defined, 00:00:09:990" +
                       description +
                       "1;0x00000001;06;Reception, mode 4 Modebus Master, 00:20:34:560" +
                       description + "512;0x00000002;" + big +
                       ";Transmission, mode 7 Remote Modem, 02:27:52:800" + description +
                       "2;0x00000001;0000;Reception, mode 0 Unknown, 00:00:00:050" + description);
}

TEST(PcapngFile, ASaveThatCannotBeWrittenSaysSo) {
    MonitorRecordStore store;
    std::string reason;
    EXPECT_FALSE(WritePcapng("/nonexistent-folder/x.pcapng", store, {}, &reason));
    // A path that can't be opened counts as a bad file, whereas an empty buffer counts as not
    // ours.
    const CaptureReadResult r = ReadPcapngFile("/nonexistent-folder/x.pcapng");
    EXPECT_EQ(r.status, CaptureReadStatus::BadFile);
}

}  // namespace
}  // namespace velk::test
