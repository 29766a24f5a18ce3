/*
 * Checks the byte layout of a monitor record, the two decoders that fill one from hexadecimal
 * text, and the store that keeps records by row. Text goes through HexBuffer into a PacketBuffer,
 * and a decoder joins its characters in pairs and writes the bytes into a MonitorRecord.
 * DecoderForVersion chooses between the decoders. The store takes whole records or raw blocks of
 * 524 bytes, and its tests pin down the limits on length and row as well as the order.
 */
#include "monitor/monitor_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "monitor/monitor_record_store.h"

namespace velk {
namespace {

// The characters go in unconverted, two for each record byte, since converting them is the
// decoders' work. The longest case is 2500 pairs, so its 5000 characters stay under the 5120 given
// here.
std::unique_ptr<PacketBuffer> HexBuffer(const std::string& text) {
    auto b = std::make_unique<PacketBuffer>(5120);
    b->AppendBytes(reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
    return b;
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

TEST(MonitorRecordTest, FieldsAreLittleEndianAtTheirOffsets) {
    MonitorRecord r;
    r.SetDirection(0x0102);
    r.SetMode(0x0304);
    r.SetSize(0x0506);
    r.SetTimeStamp(0x0708090A);
    // No setter reaches bytes 6 and 7, so they stay zero and the stamp starts at offset 8:
    // 0x0708090A is stored as 0A 09 08 07.
    const uint8_t expected[12] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05,
                                  0x00, 0x00, 0x0A, 0x09, 0x08, 0x07};
    EXPECT_EQ(std::memcmp(r.bytes.data(), expected, 12), 0);
    EXPECT_EQ(r.Direction(), 0x0102);
    EXPECT_EQ(r.Mode(), 0x0304);
    EXPECT_EQ(r.Size(), 0x0506);
    EXPECT_EQ(r.TimeStamp(), 0x0708090Au);
    EXPECT_EQ(r.Data(), r.bytes.data() + 12);
    // 12 header bytes and 512 data bytes make 524, the one length the store accepts.
    EXPECT_EQ(sizeof r.bytes, 524u);
}

TEST(MonitorRecordTest, RenderedLengthNeverPassesTheDataField) {
    MonitorRecord r;
    // The size field can claim up to 65535, but rendering has to stop where the data ends, so 513
    // gives 512.
    for (auto [size, rendered] : {std::pair{0, 0}, {1, 1}, {512, 512}, {513, 512}, {0xFFFF, 512}}) {
        r.SetSize(static_cast<uint16_t>(size));
        EXPECT_EQ(r.RenderedLength(), rendered) << size;
    }
}

// The size is compared after a refusal too: data-only text of 512 pairs is refused, yet leaves 512
// in the field.
struct DecodeCase {
    const char* name;
    std::string hex;
    bool fullRecord;
    bool accepted;
    uint16_t size;  // size field afterwards
};

TEST(MonitorRecordTest, DecoderTable) {
    const DecodeCase cases[] = {
        {"data only: three bytes", "024103", false, true, 3},
        {"data only: odd length drops the last character", "0241035", false, true, 3},
        {"data only: empty", "", false, true, 0},
        {"data only: 511 bytes", Repeat("AB", 511), false, true, 511},
        {"data only: 512 bytes rejected", Repeat("AB", 512), false, false, 512},
        {"data only: far more than fits", Repeat("AB", 2500), false, false, 2500},
        {"full: header and data", "0100040003000000E7030000024103", true, true, 3},
        {"full: 524 bytes", "00000000" + std::string("0002") + Repeat("00", 518), true, true,
         0x0200},
        {"full: 525 bytes rejected", Repeat("00", 525), true, false, 0},
        {"full: odd length", "0100040003000000E70300000241035", true, true, 3},
    };
    for (const DecodeCase& c : cases) {
        MonitorRecord r;
        auto hex = HexBuffer(c.hex);
        const bool ok = c.fullRecord ? DecodeFullRecord(*hex, r) : DecodeDataOnly(*hex, r);
        EXPECT_EQ(ok, c.accepted) << c.name;
        EXPECT_EQ(r.Size(), c.size) << c.name;
        // Data-only text carries no header, so these three fields must stay zero; joining them
        // with OR lets one check cover them.
        if (!c.fullRecord) {
            EXPECT_EQ(r.Direction() | r.Mode() | r.TimeStamp(), 0u) << c.name;
        }
    }
}

TEST(MonitorRecordTest, DecodersPlaceTheBytes) {
    MonitorRecord dataOnly;
    ASSERT_TRUE(DecodeDataOnly(*HexBuffer("02410D"), dataOnly));
    EXPECT_EQ(dataOnly.Data()[0], 0x02);
    EXPECT_EQ(dataOnly.Data()[1], 0x41);
    EXPECT_EQ(dataOnly.Data()[2], 0x0D);
    EXPECT_EQ(dataOnly.Data()[3], 0x00);

    MonitorRecord full;
    // The first 12 pairs are the header: E7030000 gives the stamp 0x3E7, which is 999, and the
    // data begins at the 13th pair.
    ASSERT_TRUE(DecodeFullRecord(*HexBuffer("0100040003000000E7030000024103"), full));
    EXPECT_EQ(full.Direction(), 1);
    EXPECT_EQ(full.Mode(), 4);
    EXPECT_EQ(full.Size(), 3);
    EXPECT_EQ(full.TimeStamp(), 999u);
    EXPECT_EQ(full.Data()[1], 0x41);
}

TEST(MonitorRecordTest, DecoderFollowsTheMajorVersion) {
    EXPECT_EQ(DecoderForVersion(3), DecodeFullRecord);
    EXPECT_EQ(DecoderForVersion(7), DecodeFullRecord);
    EXPECT_EQ(DecoderForVersion(2), DecodeDataOnly);
    EXPECT_EQ(DecoderForVersion(-1), DecodeDataOnly);
}

// The size must not exceed 512, because memset writes that many bytes into the data field.
MonitorRecord RecordOfSize(uint16_t size, uint8_t fill) {
    MonitorRecord r;
    r.SetSize(size);
    std::memset(r.Data(), fill, size);
    return r;
}

TEST(MonitorRecordStoreTest, AddGetClearAndTheirBounds) {
    MonitorRecordStore store;
    EXPECT_EQ(store.GetCount(), 0);
    MonitorRecord r = RecordOfSize(4, 0x5A);
    EXPECT_FALSE(store.Add(r.bytes.data(), 523));
    EXPECT_FALSE(store.Add(r.bytes.data(), 525));
    EXPECT_FALSE(store.Add(nullptr, 524));
    EXPECT_EQ(store.GetCount(), 0);
    ASSERT_TRUE(store.Add(r));
    EXPECT_EQ(store.GetCount(), 1);

    // One byte more than a record, so that the last 0xEE acts as a guard and shows a Get that
    // writes too far.
    uint8_t out[525];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(store.Get(0, out, 523));
    EXPECT_FALSE(store.Get(-1, out, 524));
    EXPECT_FALSE(store.Get(1024, out, 524));  // one past the block
    EXPECT_FALSE(store.Get(0, nullptr, 524));
    EXPECT_EQ(out[0], 0xEE) << "a refused Get writes nothing";
    ASSERT_TRUE(store.Get(0, out, 524));
    EXPECT_EQ(std::memcmp(out, r.bytes.data(), 524), 0);
    EXPECT_EQ(out[524], 0xEE) << "Get writes exactly one record";

    // Rows at or beyond the count are zero-filled, up to the last slot.
    for (int32_t index : {1, 1023}) {
        std::memset(out, 0xEE, sizeof out);
        ASSERT_TRUE(store.Get(index, out, 524)) << index;
        EXPECT_EQ(out[0], 0) << index;
        EXPECT_EQ(out[523], 0) << index;
    }
    // This form returns a record instead of a success flag, so a row outside the store comes back
    // with size zero.
    EXPECT_EQ(store.Get(5000).Size(), 0);

    // Row 0 held a record of size 4 until now, so a size of zero proves that the storage was wiped
    // and not just the count.
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.Get(0).Size(), 0) << "Clear zero-fills the storage";
}

TEST(MonitorRecordStoreTest, HoldsExactly1024RecordsInOrder) {
    MonitorRecordStore store;
    for (int i = 0; i < 1024; ++i) {
        // Sizes run from 1 to 512 and begin again at row 512, while the stamp holds the row number
        // and so proves the order.
        MonitorRecord r = RecordOfSize(static_cast<uint16_t>(i % 512 + 1), 0);
        r.SetTimeStamp(static_cast<uint32_t>(i));
        ASSERT_TRUE(store.Add(r)) << i;
    }
    EXPECT_TRUE(store.IsFull());
    EXPECT_FALSE(store.Add(RecordOfSize(1, 1)));
    EXPECT_EQ(store.GetCount(), 1024);
    for (int i : {0, 511, 1023})
        EXPECT_EQ(store.Get(i).TimeStamp(), static_cast<uint32_t>(i));
}

}  // namespace
}  // namespace velk
