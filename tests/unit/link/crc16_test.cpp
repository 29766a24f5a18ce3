#include "link/crc16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::test {
namespace {

std::vector<uint8_t> Of(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Crc16Modbus, PublishedVectors) {
    struct Case {
        std::vector<uint8_t> data;
        uint16_t crc;
    };
    const Case cases[] = {
        {Of("123456789"), 0x4B37},  // the check value
        {{}, 0xFFFF},               // nothing: the initial value
        {{0x00}, 0x40BF},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},  // a read request, sent as C5 CD
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc16Modbus(c.data.data(), c.data.size()), c.crc) << c.data.size() << " bytes";
}

TEST(Crc16Modbus, EveryByteValueAndContinuation) {
    std::vector<uint8_t> all;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            all.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(Crc16Modbus(all.data(), all.size()), 0xECFE);
    // In two pieces, the first's CRC carried on, gives the same.
    const uint16_t first = Crc16Modbus(all.data(), 333);
    EXPECT_EQ(Crc16Modbus(all.data() + 333, all.size() - 333, first), 0xECFE);
}

}  // namespace
}  // namespace velk::test
