#include "link/packet_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

std::string Text(const PacketBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), static_cast<size_t>(b.GetLength()));
}

void Put(PacketBuffer& b, const std::string& s) {
    for (char c : s)
        b.AppendByte(static_cast<uint8_t>(c));
}

TEST(PacketBuffer, ConstructorsGiveZeroFilledEmptyStorage) {
    PacketBuffer standard;
    PacketBuffer small(8);
    EXPECT_EQ(standard.GetCapacity(), 256);
    EXPECT_EQ(small.GetCapacity(), 8);
    EXPECT_EQ(small.GetLength(), 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(standard.Data()[i], 0) << i;
}

TEST(PacketBuffer, AppendBytePastCapacityIsRefused) {
    PacketBuffer b(3);
    EXPECT_TRUE(b.AppendByte(1));
    EXPECT_TRUE(b.AppendByte(2));
    EXPECT_TRUE(b.AppendByte(3));
    EXPECT_FALSE(b.AppendByte(4));
    EXPECT_EQ(b.GetLength(), 3);
    EXPECT_EQ(b[2], 3);
}

TEST(PacketBuffer, AppendBytesCopiesAllOrNothing) {
    PacketBuffer b(6);
    const uint8_t four[] = {1, 2, 3, 4};
    EXPECT_EQ(b.AppendBytes(four, 4), 4);
    EXPECT_EQ(b.AppendBytes(four, 3), 4);  // would pass the capacity
    EXPECT_EQ(b.AppendBytes(nullptr, 1), 4);
    EXPECT_EQ(b.AppendBytes(four, -1), 4);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b.AppendBytes(four, 2), 6);  // exact fit
    EXPECT_EQ(b[5], 2);
}

TEST(PacketBuffer, CopyFromKeepsWhatFitsInTheReceiver) {
    PacketBuffer longer(10), shorter(4);
    Put(longer, "ABCDEFGH");
    shorter.CopyFrom(longer);
    EXPECT_EQ(Text(shorter), "ABCD");
    PacketBuffer wide(20);
    wide.CopyFrom(longer);
    EXPECT_EQ(Text(wide), "ABCDEFGH");
    wide.CopyFrom(wide);
    EXPECT_EQ(Text(wide), "ABCDEFGH");
}

TEST(PacketBuffer, ClearZeroFillsEveryByte) {
    PacketBuffer b(5);
    Put(b, "XYZ");
    b.Clear();
    EXPECT_EQ(b.GetLength(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.Data()[i], 0);
}

TEST(PacketBuffer, ChecksumWorkedExamples) {
    struct Case {
        std::string chars;
        std::string checksum;
    } cases[] = {
        {"", "00"},  // only the STX
        {"j", "6A"},
        {"yCFF", "48"},  // 0x148 kept to 8 bits
    };
    for (const auto& c : cases) {
        PacketBuffer b;
        b.AppendByte(0x02);
        Put(b, c.chars);
        EXPECT_TRUE(b.AppendChecksum());
        b.AppendByte(0x03);
        EXPECT_EQ(Text(b), "\x02" + c.chars + c.checksum + "\x03") << c.chars;
    }
}

TEST(PacketBuffer, ChecksumThatDoesNotFitIsRefused) {
    PacketBuffer b(3);
    Put(b, "\x02j");
    EXPECT_FALSE(b.AppendChecksum());
    EXPECT_EQ(b.GetLength(), 2);
}

TEST(HexHelpers, ByteToHexIsUpperCaseHighNibbleFirst) {
    EXPECT_EQ(ByteToHex(0x0A), ('0' << 8) | 'A');
    EXPECT_EQ(ByteToHex(0xFF), ('F' << 8) | 'F');
    EXPECT_EQ(ByteToHex(0x00), ('0' << 8) | '0');
    EXPECT_EQ(ByteToHex(0x1C3), ('C' << 8) | '3');  // only the low 8 bits count
}

TEST(HexHelpers, Decoders) {
    struct Case {
        char hi, lo;
        uint8_t strict, tolerant;
    } cases[] = {
        {'0', '0', 0x00, 0x00},
        {'4', 'B', 0x4B, 0x4B},
        {'F', 'F', 0xFF, 0xFF},
        {'f', 'f', 0xFF, 0xFF},
        {'1', '#', 0x10, 0x10},
        {'3', 'C', 0x3C, 0x3C},
        // A letter past F: the tolerant rule counts 'G' as 16, the strict one as 0.
        {'1', 'G', 0x10, 0x20},
        {'z', 'z', 0x00, (35 * 16 + 35) & 0xFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexToByte(c.hi, c.lo), c.strict) << c.hi << c.lo;
        EXPECT_EQ(HexPairToByte(c.hi, c.lo), c.tolerant) << c.hi << c.lo;
    }
}

TEST(HexHelpers, HexTextToBytesAndMakeWord) {
    uint8_t out[3] = {9, 9, 9};
    HexTextToBytes("3412A0", out, 2);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x12);
    EXPECT_EQ(out[2], 9);  // n pairs only
    EXPECT_EQ(MakeWord(out[0], out[1]), 0x1234);
    EXPECT_EQ(MakeWord(0x78, 0x00), 120);
}

TEST(HexHelpers, LinkChecksumSkipsTheFirstByte) {
    const uint8_t reply[] = {0x06, 'j', '3', '4'};
    EXPECT_EQ(LinkChecksum(reply, 4), static_cast<uint8_t>('j' + '3' + '4'));
    EXPECT_EQ(LinkChecksum(reply, 1), 0);
}

}  // namespace
}  // namespace velk
