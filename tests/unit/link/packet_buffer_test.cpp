/*
 * Pins down the fixed-capacity byte buffer in which link requests are built and replies are kept.
 * Appends that would pass the capacity are refused whole, while a copy from another buffer is cut
 * to what the receiver holds. The checksum tests build on the appends: the sum skips the first
 * byte, keeps 8 bits and is added as two hex digits, ahead of the closing byte.
 */
#include "link/packet_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

std::string Text(const PacketBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), static_cast<size_t>(b.GetLength()));
}

// Ignores the result of AppendByte, so text longer than the free room is cut without notice; the
// tests pass text that fits.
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
    // AppendBytes returns the length after the call, not the count copied, so a refused call gives
    // the old length, here 4.
    EXPECT_EQ(b.AppendBytes(four, 4), 4);
    EXPECT_EQ(b.AppendBytes(four, 3), 4);  // would pass the capacity
    EXPECT_EQ(b.AppendBytes(nullptr, 1), 4);
    EXPECT_EQ(b.AppendBytes(four, -1), 4);
    EXPECT_EQ(b[3], 4);
    // Still zero: the refused call of 3 bytes did not write the part that would have fitted.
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
    // Copying a buffer onto itself must not clear it first, or the text would be lost.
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

// "yCFF" adds up as 0x79 + 0x43 + 0x46 + 0x46 = 0x148; the STX in front is not counted.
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
    // The two digits need two free bytes and one is left, so neither is written.
    EXPECT_FALSE(b.AppendChecksum());
    EXPECT_EQ(b.GetLength(), 2);
}

TEST(PacketBuffer, LinkChecksumSkipsTheFirstByte) {
    const uint8_t reply[] = {0x06, 'j', '3', '4'};
    EXPECT_EQ(LinkChecksum(reply, 4), static_cast<uint8_t>('j' + '3' + '4'));
    EXPECT_EQ(LinkChecksum(reply, 1), 0);
}

}  // namespace
}  // namespace velk
