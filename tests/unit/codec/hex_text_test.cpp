#include "codec/hex_text.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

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

}  // namespace
}  // namespace velk
