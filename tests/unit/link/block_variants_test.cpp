/*
 * Checks how a transfer is cut into blocks, how one block becomes a request, and how reply blocks
 * are joined again. The plan tests compare offsets, lengths, the more flag and sequence numbers
 * with the same values worked out by a loop. The collector tests have no port: Fields writes the
 * text of a reply, MakeReply frames it, and Take stores its data and says whether to go on, stop
 * or refuse.
 */
#include "link/block_variants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/hex_text.h"
#include "link/block_transfer.h"
#include "link/link_result.h"

namespace velk::test {
namespace {

// Drops the leading framing byte and the last three bytes, two checksum digits and ETX, so the
// cases compare only the request's characters. The buffer must hold at least four bytes.
std::string Text(const PacketBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()) + 1,
                       static_cast<size_t>(b.GetLength() - 4));
}

TEST(PlanBlocks, CutsAsSendBlocks) {
    struct Case {
        int32_t count;
        size_t blocks;
        int32_t lastLength;
    };
    // 1000 bytes give 16 blocks of 60 and a last one of 40, so 17. Zero and negative counts give
    // an empty plan, for which lastLength is not looked at.
    const Case cases[] = {{0, 0, 0},  {-5, 0, 0},     {1, 1, 1},       {60, 1, 60},
                          {61, 2, 1}, {1000, 17, 40}, {6000, 100, 60}, {6001, 101, 1}};
    for (const Case& c : cases) {
        const auto plan = PlanBlocks(c.count, 60);
        ASSERT_EQ(plan.size(), c.blocks) << c.count;
        int32_t offset = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].offset, offset) << c.count << " block " << i;
            EXPECT_EQ(plan[i].length, i + 1 < plan.size() ? 60 : c.lastLength);
            EXPECT_EQ(plan[i].more, i + 1 < plan.size()) << c.count << " block " << i;
            // The sequence number wraps after 99: with 6001 bytes the 101st block, index 100, has
            // sequence 0 again.
            EXPECT_EQ(plan[i].sequence, static_cast<int>(i % 100));
            offset += plan[i].length;
        }
        EXPECT_EQ(offset, std::max(c.count, 0));
    }
}

TEST(PlanBlocks, BlockSizeIsClampedToSixty) {
    // A block size of 200 is cut to 60, so 120 bytes need two blocks. A size of 0 is raised to 1,
    // which gives 3 bytes three blocks instead of dividing by zero.
    EXPECT_EQ(PlanBlocks(120, 200).size(), 2u);
    EXPECT_EQ(PlanBlocks(3, 0).size(), 3u);
}

TEST(TransmitBlockRequest, NormalAndOneByteCancelForms) {
    struct Case {
        int area;
        bool cancel;
        const char* text;
    };
    // Cancelling changes just the character after z: ')' for areas 11 and 33, '*' for 22 and 77,
    // where the normal form has '2'. Slot, area, count and data keep their places.
    const Case cases[] = {
        {11, false, "z20311000002F401"}, {11, true, "z)0311000002F401"},
        {33, true, "z)0333000002F401"},  {22, true, "z*0322000002F401"},
        {77, true, "z*0377000002F401"},  {88, false, "z20388000002F401"},
    };
    const uint8_t data[2] = {0xF4, 0x01};
    for (const Case& c : cases) {
        PacketBuffer b;
        BuildTransmitBlockRequest(b, 3, c.area, BlockSpan{0, 2, false, 0}, data, c.cancel);
        EXPECT_EQ(Text(b), c.text) << c.area << " cancel " << c.cancel;
        EXPECT_EQ(b[b.GetLength() - 1], kEtx);
        // ByteToHex packs two digits into one 16-bit value, the high digit in the upper byte,
        // which is the order they have in the request.
        const uint16_t sum = ByteToHex(LinkChecksum(b.Data(), b.GetLength() - 3));
        EXPECT_EQ(b[b.GetLength() - 3], sum >> 8);
        EXPECT_EQ(b[b.GetLength() - 2], sum & 0xFF);
    }
}

// A reply as WaitReply leaves it: ACK 'z' more(2) area(2) count(2) data, checksum, EOT.
struct ReplyBlock {
    PacketBuffer buffer;
    int32_t dataLength = 0;
};
// The checksum is a fixed 00, not computed, since the collector is handed replies whose framing
// was already checked. dataLength counts the characters between 'z' and the checksum.
void MakeReply(ReplyBlock& r, const std::string& fields) {
    r.buffer.Clear();
    r.buffer.AppendByte(kAck);
    r.buffer.AppendByte('z');
    r.buffer.AppendBytes(reinterpret_cast<const uint8_t*>(fields.data()),
                         static_cast<int32_t>(fields.size()));
    r.buffer.AppendByte('0');
    r.buffer.AppendByte('0');
    r.buffer.AppendByte(kEot);
    r.dataLength = static_cast<int32_t>(fields.size());
}
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t v : bytes) {
        const uint16_t h = ByteToHex(v);
        s += static_cast<char>(h >> 8);
        s += static_cast<char>(h & 0xFF);
    }
    return s;
}
std::string Fields(const char* more, const std::vector<uint8_t>& data) {
    // The count field gives data bytes, not hex characters: three bytes are announced as 03 and
    // followed by six characters.
    const uint16_t n = ByteToHex(static_cast<uint32_t>(data.size()));
    return std::string(more) + "22" + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF) +
           Hex(data);
}

TEST(ReplyBlockCollector, RunsWhileMoreAndDropsPastCapacity) {
    uint8_t buffer[6] = {};
    // The array is two bytes longer than the capacity of 4, so a write past the capacity would
    // show up in the last two elements.
    ReplyBlockCollector c(kAreaFrames232, buffer, 4);
    ReplyBlock r;
    MakeReply(r, Fields("01", {1, 2, 3}));
    EXPECT_EQ(c.Take(r.buffer, r.dataLength), ReplyBlockCollector::Step::More);
    MakeReply(r, Fields("00", {4, 5, 6}));
    EXPECT_EQ(c.Take(r.buffer, r.dataLength), ReplyBlockCollector::Step::Done);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(c.Stored(), 4);
    EXPECT_EQ(c.Received(), 6u);
    EXPECT_EQ(c.Length(), 3);  // the first block's count, for area 22
    EXPECT_EQ(c.Percent(), 100);
}

TEST(ReplyBlockCollector, ParameterAreasCountThirty) {
    uint8_t buffer[30] = {};
    ReplyBlockCollector c(kAreaParams232, buffer, 30);
    ReplyBlock r;
    MakeReply(r, Fields("01", std::vector<uint8_t>(15, 7)));
    EXPECT_EQ(c.Take(r.buffer, r.dataLength), ReplyBlockCollector::Step::More);
    EXPECT_EQ(c.Percent(), 50);
    // The block itself announces 15 bytes, yet the length is 30, so half of it has arrived.
    EXPECT_EQ(c.Length(), 30);
}

TEST(ReplyBlockCollector, RefusesRepliesThatDoNotCarryWhatTheyAnnounce) {
    struct Case {
        const char* name;
        std::string fields;
    };
    const Case cases[] = {
        {"no count field", "0122"},
        {"count beyond the data", "012205" + Hex({1, 2})},
        {"more without data", "012200"},
    };
    for (const Case& k : cases) {
        uint8_t buffer[8] = {};
        ReplyBlockCollector c(kAreaFrames232, buffer, 8);
        ReplyBlock r;
        MakeReply(r, k.fields);
        EXPECT_EQ(c.Take(r.buffer, r.dataLength), ReplyBlockCollector::Step::Invalid) << k.name;
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(8, 0)) << k.name;
    }
}

TEST(ReplyBlockCollector, AModuleThatNeverClearsMoreIsStopped) {
    uint8_t buffer[4] = {};
    ReplyBlockCollector c(kAreaFrames232, buffer, 4);
    ReplyBlock r;
    MakeReply(r, Fields("01", std::vector<uint8_t>(60, 1)));
    int blocks = 0;
    ReplyBlockCollector::Step step = ReplyBlockCollector::Step::More;
    while (step == ReplyBlockCollector::Step::More && blocks < 1000) {
        step = c.Take(r.buffer, r.dataLength);
        ++blocks;
    }
    EXPECT_EQ(step, ReplyBlockCollector::Step::Invalid);
    // The 4-byte buffer is full after the first block, so the stop comes from the total received:
    // the first 60-byte block that takes it past kMaxReplyBytes is refused. The limit of 1000 in
    // the loop only keeps a failing test finite.
    EXPECT_EQ(blocks, static_cast<int>(kMaxReplyBytes / 60 + 1));
}

}  // namespace
}  // namespace velk::test
