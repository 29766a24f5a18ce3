// The simulated module's side of block transfers, request by request.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/block_areas.h"
#include "sim/plc_simulator.h"

namespace velk::sim {
namespace {

// The reply's first byte and, for a NAK, its code.
struct Answer {
    // 0 when the simulator stays silent, 0x06 for an ACK and 0x15 for a NAK.
    uint8_t first = 0;
    int nak = -1;
    std::string data;  // between the echo and the checksum
};

// HandleText takes the bare request characters, without STX, checksum or ETX. The data skips ACK
// and echo in front and checksum and EOT behind; five bytes are the least for which that range is
// valid.
Answer Ask(PlcSimulator& plc, const std::string& text) {
    const std::vector<uint8_t> b = plc.HandleText(text).Bytes();
    Answer a;
    if (b.empty())
        return a;
    a.first = b[0];
    if (b[0] == 0x15)
        a.nak = std::stoi(std::string(b.begin() + 1, b.begin() + 3), nullptr, 16);
    if (b[0] == 0x06 && b.size() >= 5)
        a.data.assign(b.begin() + 2, b.end() - 3);
    return a;
}

class SimBlocks : public ::testing::Test {
  protected:
    SimBlocks() {
        PlcConfig c;
        c.modules[2] = "V3.1";
        plc = std::make_unique<PlcSimulator>(c);
    }
    std::unique_ptr<PlcSimulator> plc;
};

TEST_F(SimBlocks, WriteKeepsTheDataOnlyAfterTheLastBlockInSequence) {
    // After "z2" come slot 02, area 22, the more flag 11, sequence 00, the byte count 02 and the
    // bytes 01 AA. A flag of 00 marks the last block.
    EXPECT_EQ(Ask(*plc, "z2022211000201AA").first, 0x06);
    EXPECT_TRUE(plc->Module(2)->rs232.frameImage.empty()) << "not kept before the last block";
    EXPECT_EQ(Ask(*plc, "z2022200020102").nak, 0x02) << "sequence 2 where 1 was due";
    // The refused block did not end the transfer: sequence 1 is still accepted, and its byte joins
    // the first two.
    EXPECT_EQ(Ask(*plc, "z2022200010103").first, 0x06);
    EXPECT_EQ(plc->Module(2)->rs232.frameImage, (std::vector<uint8_t>{0x01, 0xAA, 0x03}));
}

TEST_F(SimBlocks, AWriteThatNeverEndsIsRefusedOnceItOutgrowsTheImage) {
    // Blocks of 60 bytes with the more flag set: 402 of them fit in 24100 bytes.
    auto block = [](int seq) {
        char head[32];
        // The sequence number starts over after 99, so block 401 carries 01. 3C is 60 bytes,
        // written as 120 hex digits.
        std::snprintf(head, sizeof head, "z2022211%02X3C", seq % 100);
        return std::string(head) + std::string(120, 'A');
    };
    int seq = 0;
    // These 401 blocks add up to 24060 bytes; one more would make 24120, above 24100.
    for (; seq < 401; ++seq)
        ASSERT_EQ(Ask(*plc, block(seq)).first, 0x06) << seq;
    EXPECT_EQ(Ask(*plc, block(seq)).nak, 0x02) << "24120 bytes pending";
    EXPECT_EQ(Ask(*plc, block(seq + 1)).nak, 0x02) << "the transfer was dropped";
    EXPECT_TRUE(plc->Module(2)->rs232.frameImage.empty());
}

TEST_F(SimBlocks, CancelFormsDropTheTransfer) {
    EXPECT_EQ(Ask(*plc, "z2023311000201AA").first, 0x06);
    EXPECT_EQ(Ask(*plc,
                  "z4102330001"
                  "01BB")
                  .first,
              0x06);  // cancel of a parameter write
    EXPECT_EQ(Ask(*plc, "z2023300010101").nak, 0x02) << "nothing left to continue";
    // Neither the 01 of the first block nor the BB sent with the cancel was stored.
    EXPECT_EQ(plc->Module(2)->rs422.basicParameters[0], 0);

    // 130 bytes take blocks 0 to 2, so the refusal of block 2 below cannot come from reaching the
    // end of the image.
    plc->Module(2)->rs422.frameImage.assign(130, 0x44);
    EXPECT_EQ(Ask(*plc, "z40244003C").data.substr(0, 6), "02443C");
    EXPECT_EQ(Ask(*plc, "z*0244013C").first, 0x06);
    EXPECT_EQ(Ask(*plc, "z40244023C").nak, 0x02) << "the read was dropped";
}

TEST_F(SimBlocks, ReadGivesCountAndDataPerBlock) {
    auto& p = plc->Module(2)->rs232.basicParameters;
    for (int i = 0; i < 30; ++i)
        p[i] = static_cast<uint8_t>(i);
    const Answer a = Ask(*plc, "z40211003C");
    ASSERT_EQ(a.first, 0x06);
    EXPECT_EQ(a.data.substr(0, 4), "0211");
    // 0x1E is 30, the full size of the parameters, although 60 bytes were asked for.
    EXPECT_EQ(a.data.substr(4, 2), "1E");
    // Four digits of slot and area, two of count, then 30 bytes as 60 digits.
    EXPECT_EQ(a.data.size(), 6u + 60);
    EXPECT_EQ(a.data.substr(6, 6), "000102");
    // A never-written frame image is the empty one.
    EXPECT_EQ(Ask(*plc, "z40222003C").data, "02220402000000");
}

TEST_F(SimBlocks, EachBreakOffFaultSilencesTheBlockItNames) {
    // Listed later-first: the one that fires must be the one that is spent.
    plc->AddFault({FaultKind::BreakOff, RequestKind::BlockWrite, 1, 3});
    plc->AddFault({FaultKind::BreakOff, RequestKind::BlockWrite, 1, 1});
    auto block = [](int sequence) {
        char text[32];
        std::snprintf(text, sizeof text, "z2022211%02X01AA", sequence);
        return std::string(text);
    };
    // Round one falls silent at block 1, round two at block 3, and round three gets five answers
    // because both faults are spent. Had the wrong one been used up first, round two would stop at
    // block 1 again. Sequence 0 starts a new transfer each round.
    for (int silentAt : {1, 3, -1}) {
        const int answered = silentAt < 0 ? 5 : silentAt;
        for (int seq = 0; seq < answered; ++seq)
            EXPECT_EQ(Ask(*plc, block(seq)).first, 0x06) << silentAt << " block " << seq;
        if (silentAt >= 0) {
            EXPECT_EQ(Ask(*plc, block(silentAt)).first, 0) << "silent at " << silentAt;
        }
    }
}

TEST_F(SimBlocks, OtherAreasAndBadAddresses) {
    EXPECT_EQ(Ask(*plc, "z2025500000201FF").first, 0x06);
    // Areas that are not part of a channel's own data are stored under their area number.
    EXPECT_EQ(plc->Module(2)->transfers["area 55"], (std::vector<uint8_t>{0x01, 0xFF}));
    EXPECT_EQ(Ask(*plc,
                  "z202000001"
                  "0A")
                  .first,
              0x06)
        << "an area without characters";
    EXPECT_EQ(plc->Module(2)->transfers["area 00"], (std::vector<uint8_t>{0x0A}));
    EXPECT_EQ(Ask(*plc, "z20922000001AA").nak, 0xDC) << "empty slot";
    EXPECT_EQ(Ask(*plc, "z40277003C").nak, 0x02) << "area 77 cannot be read";
    // The count must match the bytes that follow, or the block is refused.
    EXPECT_EQ(Ask(*plc, "z2022200000201").nak, 0x02) << "length says 2, one byte carried";
}

}  // namespace
}  // namespace velk::sim
