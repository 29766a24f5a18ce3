// The simulated module's flash memory and modes, through request bytes as the
// editor's engines build them.

#include "sim/module_flash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/block_transfer.h"
#include "link/block_variants.h"
#include "link/crc16.h"
#include "sim/plc_simulator.h"
#include "sim/sim_options.h"

namespace velk::sim {
namespace {

// These are slot numbers, not versions: the fixture puts a V3.1 module in slot 2 and a V2.0 module
// in slot 5.
constexpr int kV3 = 2, kV2 = 5;

// The pattern is predictable and repeats only after 256 bytes, because 7 is odd: 0, 7, 14 and so
// on, with byte 37 being 259 & 0xFF = 3. Blocks stored at a wrong place would therefore show up
// when images are compared.
std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 7) & 0xFF);
    return b;
}

// 32 zero bytes, then the sub-command and its parameters.
std::vector<uint8_t> Command(std::vector<uint8_t> tail) {
    // The tail starts at offset 32, so Command({0xF4, 2}) is 34 bytes with 0xF4 at 32 and the 2 at
    // 33. The fifth parameter of a 0xF1 command lands at byte 37.
    std::vector<uint8_t> b(32 + tail.size(), 0);
    std::copy(tail.begin(), tail.end(), b.begin() + 32);
    return b;
}

// Builds the six header bytes, CRC first and then the length, both little-endian. A 1000-byte
// image with CRC 0xA991 gives 91 A9 E8 03 00 00. The deltas falsify one field while the other
// stays right, so a test can tell which check refused the image.
std::vector<uint8_t> OsHeaderOf(const std::vector<uint8_t>& image, int lengthDelta = 0,
                                uint16_t crcDelta = 0) {
    const uint16_t crc = static_cast<uint16_t>(Crc16Modbus(image.data(), image.size()) + crcDelta);
    const uint32_t len = static_cast<uint32_t>(static_cast<int>(image.size()) + lengthDelta);
    return {static_cast<uint8_t>(crc),       static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(len),       static_cast<uint8_t>(len >> 8),
            static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 24)};
}

class ModuleFlashTest : public ::testing::Test {
  protected:
    ModuleFlashTest() {
        PlcConfig c;
        c.modules[kV3] = "V3.1";
        c.modules[kV2] = "V2.0";
        plc = std::make_unique<PlcSimulator>(c);
    }

    // One request in bytes; the reply's bytes.
    std::vector<uint8_t> Send(const PacketBuffer& request) {
        // Only the last reply is returned, and an empty vector stands for silence.
        const auto replies = plc->Feed(request.Data(), static_cast<size_t>(request.GetLength()));
        return replies.empty() ? std::vector<uint8_t>{} : replies.back().Bytes();
    }

    // Writes data in blocks as the engines do; 0 when every block was
    // acknowledged, else the first NAK code (-1 for silence).
    int Transmit(int slot, int area, const std::vector<uint8_t>& data, int cancelAt = -1) {
        // The first refused or unanswered block ends the transfer, so later blocks are not sent
        // after a failure.
        const auto blocks = PlanBlocks(static_cast<int32_t>(data.size()), 60);
        for (size_t i = 0; i < blocks.size(); ++i) {
            PacketBuffer b;
            BuildTransmitBlockRequest(b, static_cast<uint16_t>(slot), area, blocks[i],
                                      data.data() + blocks[i].offset,
                                      static_cast<int>(i) == cancelAt);
            // The reply to a cancelled block is not looked at, so a 0 from a cancelled transfer
            // says only that the blocks before it were acknowledged. Tests check the effect of the
            // cancel in the module's state.
            const auto reply = Send(b);
            if (static_cast<int>(i) == cancelAt)
                return 0;
            if (reply.empty())
                return -1;
            // A NAK is 0x15 followed by two hex digits as text, so 15 '4' 'B' becomes 0x4B. Any
            // other first byte counts as an acknowledgement.
            if (reply[0] == 0x15)
                return std::stoi(std::string(reply.begin() + 1, reply.begin() + 3), nullptr, 16);
        }
        return 0;
    }

    // Reads the module's answer from area 22 as the reply engine does.
    struct Answer {
        bool ok = false;
        std::vector<uint8_t> bytes;
        std::vector<std::string> moreFlags;
        int32_t length = 0;
    };
    // Asks for area 22 block by block, with the sequence number rising from 0, until the collector
    // reports the end. On an early return ok stays false and bytes stays empty, but the flags read
    // so far are kept.
    Answer ReadReply(int slot, int size = 60) {
        Answer a;
        uint8_t buffer[256] = {};
        ReplyBlockCollector collector(22, buffer, 256);
        for (int sequence = 0; sequence < 100; ++sequence) {
            PacketBuffer request;
            BuildBlockReadRequest(request, static_cast<uint16_t>(slot), 22, sequence, size, false);
            const auto r = Send(request);
            // Besides catching NAKs and silence, the size check keeps the count of r.size() - 5
            // passed to the collector from going below 0.
            if (r.size() < 5 || r[0] != 0x06)
                return a;
            PacketBuffer reply;
            reply.AppendBytes(r.data(), static_cast<int32_t>(r.size()));
            // The flag is recorded before the collector judges the block, so a block it rejects
            // still leaves its flag for the test to see.
            a.moreFlags.emplace_back(r.begin() + 2, r.begin() + 4);
            const auto step = collector.Take(reply, static_cast<int32_t>(r.size()) - 5);
            if (step == ReplyBlockCollector::Step::Invalid)
                return a;
            if (step == ReplyBlockCollector::Step::Done)
                break;
        }
        a.ok = true;
        a.bytes.assign(buffer, buffer + collector.Stored());
        a.length = collector.Length();
        return a;
    }

    // Sends 0xF4 with a kind, then reads the answer it leaves in area 22. In these tests kind 1
    // asks for the library text and kind 2 for the OS text. The text starts at byte 22 and runs to
    // the first 0, or to the end of the answer if there is none.
    std::string FlashText(int slot, uint8_t kind) {
        EXPECT_EQ(Transmit(slot, 11, Command({0xF4, kind})), 0);
        const Answer a = ReadReply(slot);
        EXPECT_TRUE(a.ok);
        // Fewer than 23 bytes would leave no text byte at offset 22, and the iterators below would
        // start past the end.
        if (a.bytes.size() < 23)
            return "<short>";
        return std::string(a.bytes.begin() + 22, std::find(a.bytes.begin() + 22, a.bytes.end(), 0));
    }

    // Gives direct access to the module's stored state, so tests can both inspect it and preset it
    // without sending requests.
    ModuleFlash& Flash(int slot) { return plc->Module(slot)->flash; }

    std::unique_ptr<PlcSimulator> plc;
};

// The header goes to area 88 before the image goes to area 77, because the image is checked
// against it. The text answer changes from the built-in OS name to the size and CRC of the
// download.
TEST_F(ModuleFlashTest, OsHeaderAndImageAreCheckedAndKept) {
    EXPECT_EQ(FlashText(kV3, 2), "Velk I/F OS V3.1");
    const auto image = Bytes(1000);
    EXPECT_EQ(Transmit(kV3, 88, OsHeaderOf(image)), 0);
    EXPECT_EQ(Transmit(kV3, 77, image), 0);
    ASSERT_TRUE(Flash(kV3).os);
    EXPECT_EQ(Flash(kV3).os->image, image);
    EXPECT_EQ(Flash(kV3).os->crc, 0xA991);
    EXPECT_EQ(Flash(kV3).osDownloads, 1);
    EXPECT_EQ(FlashText(kV3, 2), "OS download: 1000 bytes, CRC A991");
}

// An image that does not fit its header, or has none, must leave the stored OS alone. A header
// with a wrong length or CRC is still acknowledged, since the mismatch can only be found once the
// image has arrived; a header of the wrong size, or for the V2.0 module, is refused at once.
TEST_F(ModuleFlashTest, OsMismatchesAreRefusedAndTheOldOsStays) {
    const auto kept = Bytes(100);
    const auto image = Bytes(1000);
    struct Case {
        const char* name;
        int slot;
        std::vector<uint8_t> header;  // empty: none sent
        int headerNak, imageNak;
    };
    const Case cases[] = {
        {"length one short", kV3, OsHeaderOf(image, -1), 0, 0x02},
        {"CRC off by one", kV3, OsHeaderOf(image, 0, 1), 0, 0x02},
        {"no header", kV3, {}, 0, 0x02},
        {"header of 5 bytes", kV3, {1, 2, 3, 4, 5}, 0x02, 0x02},
        {"a version-2 module", kV2, OsHeaderOf(image), 0x02, 0x02},
    };
    for (const Case& c : cases) {
        // Each case starts from a known OS and no pending header, so nothing from the case before
        // can decide its result.
        Flash(c.slot).os = StoredOs{kept, 0x1234};
        Flash(c.slot).osHeader.reset();
        if (!c.header.empty()) {
            EXPECT_EQ(Transmit(c.slot, 88, c.header), c.headerNak) << c.name;
        }
        EXPECT_EQ(Transmit(c.slot, 77, image), c.imageNak) << c.name;
        ASSERT_TRUE(Flash(c.slot).os) << c.name;
        EXPECT_EQ(Flash(c.slot).os->image, kept) << c.name;
        // A failed image uses up its header too, so a second try has to send the header again.
        EXPECT_FALSE(Flash(c.slot).osHeader) << c.name << ": the next download starts over";
    }
}

// A 0xF3 command announces a library, and the next transfer to area 22 is then stored as that
// library instead of as a frame image.
TEST_F(ModuleFlashTest, LibraryInformationAndDataAreKept) {
    EXPECT_EQ(FlashText(kV3, 1), "");  // none held yet
    // The filler is not 0, so the description ends only at the terminator written after it.
    std::vector<uint8_t> lib(1000, 0x5A);
    const std::string text = "Serial protocol library, long description";  // 41
    std::copy(text.begin(), text.end(), lib.begin() + 22);
    lib[22 + text.size()] = 0;
    lib[17] = 0x05;
    // The parameters are the kind byte 0x05 and the size, low byte first: E8 03 is 0x03E8 = 1000,
    // the exact length of lib.
    EXPECT_EQ(Transmit(kV3, 11, Command({0xF3, 0x05, 0xE8, 0x03})), 0);
    EXPECT_EQ(Transmit(kV3, 22, lib), 0);
    ASSERT_TRUE(Flash(kV3).library);
    EXPECT_EQ(Flash(kV3).library->bytes, lib);
    EXPECT_EQ(Flash(kV3).library->kindByte, 0x05);
    // All 41 characters are stored, though the answer below has room for only 60 - 22 - 1 = 37 of
    // them.
    EXPECT_EQ(Flash(kV3).library->description, text);
    // The answer is one block of at most 60 bytes: 22, the text, its 0.
    EXPECT_EQ(FlashText(kV3, 1), text.substr(0, 37));
    EXPECT_TRUE(plc->Module(kV3)->rs232.frameImage.empty()) << "not taken for frames";

    // After the library, area 22 is the frame image again.
    EXPECT_EQ(Transmit(kV3, 22, {0x02, 0x00, 0x00, 0x00}), 0);
    EXPECT_EQ(plc->Module(kV3)->rs232.frameImage, (std::vector<uint8_t>{2, 0, 0, 0}));
}

// C7 00 announces 199 bytes and C8 00 announces 200. With 200 bytes sent, the first transfer is
// refused for its size, while the second has the right size and fails only because it is
// cancelled.
TEST_F(ModuleFlashTest, LibraryOfAnotherSizeOrCancelledIsNotKept) {
    const std::vector<uint8_t> lib(200, 0x11);
    EXPECT_EQ(Transmit(kV3, 11, Command({0xF3, 0x01, 0xC7, 0x00})), 0);  // says 199
    EXPECT_EQ(Transmit(kV3, 22, lib), 0x02);
    EXPECT_FALSE(Flash(kV3).library);

    EXPECT_EQ(Transmit(kV3, 11, Command({0xF3, 0x01, 0xC8, 0x00})), 0);
    EXPECT_EQ(Transmit(kV3, 22, lib, 2), 0);  // cancelled at its third block
    EXPECT_FALSE(Flash(kV3).library);
    EXPECT_FALSE(Flash(kV3).libraryInfo) << "the cancel drops the information as well";
}

// The 0xF1 command stores four bytes: location, RS-232C mode, RS-422 mode and setting. The other
// module keeps its default of {0, 0, 0, 1}.
TEST_F(ModuleFlashTest, OperationModeIsKeptPerModule) {
    EXPECT_EQ(Transmit(kV3, 11, Command({0xF1, 1, 1, 4, 1, 0})), 0);
    EXPECT_EQ(Flash(kV3).operationMode, (std::array<uint8_t, 4>{1, 1, 4, 1}));
    EXPECT_EQ(Flash(kV2).operationMode, (std::array<uint8_t, 4>{0, 0, 0, 1}));
    EXPECT_EQ(Transmit(kV3, 11, Command({0xF2, 1})), 0);
    const Answer a = ReadReply(kV3);
    ASSERT_TRUE(a.ok);
    // The answer leaves out the location and adds the mode switch position: modes 1 and 4, setting
    // 1, switch 9.
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{1, 4, 1, 9}));
    EXPECT_EQ(a.length, 4);
    EXPECT_EQ(a.moreFlags, (std::vector<std::string>{"00"}));
}

// Whether a mode is accepted depends on the module's version and on the channel. Mode 2 is refused
// by the V3.1 module but taken by the V2.0 one, mode 4 is refused by the V2.0 one, and mode 3 is
// taken on RS-232C but not on RS-422.
TEST_F(ModuleFlashTest, ModeWritesTheModuleRefuses) {
    struct Case {
        const char* name;
        int slot;
        std::vector<uint8_t> params;  // location, 232, 422, setting, 0
        int nak;
    };
    const Case cases[] = {
        {"v3: Library Mode", kV3, {0, 2, 0, 1, 0}, 0x02},
        {"v3: Library Mode on RS-422", kV3, {0, 0, 2, 1, 0}, 0x02},
        {"v3: Modbus ASCII", kV3, {0, 5, 5, 1, 0}, 0},
        {"v2: Modbus RTU", kV2, {0, 4, 0, 1, 0}, 0x02},
        {"v2: Library Mode", kV2, {0, 2, 2, 1, 0}, 0},
        {"v2: Interlock, RS-422 not looked at", kV2, {0, 1, 5, 0, 0}, 0},
        {"RS-422 Oberix", kV3, {0, 3, 3, 1, 0}, 0x02},
        {"RS-232C Oberix", kV3, {0, 3, 1, 1, 0}, 0},
        {"location 2", kV3, {2, 0, 0, 1, 0}, 0x02},
        {"setting 2", kV3, {0, 0, 0, 2, 0}, 0x02},
        {"byte 37 not 0", kV3, {0, 0, 0, 1, 7}, 0x02},
        {"mode 6", kV3, {0, 6, 0, 1, 0}, 0x02},
    };
    for (const Case& c : cases) {
        // Starting from the default record lets the check below show that a refused write changed
        // nothing.
        Flash(c.slot).operationMode = {0, 0, 0, 1};
        std::vector<uint8_t> tail = {0xF1};
        tail.insert(tail.end(), c.params.begin(), c.params.end());
        EXPECT_EQ(Transmit(c.slot, 11, Command(tail)), c.nak) << c.name;
        // An accepted write stores the first four parameters; the fifth, which must be 0, is not
        // part of the record.
        const std::array<uint8_t, 4> expected =
            c.nak ? std::array<uint8_t, 4>{0, 0, 0, 1}
                  : std::array<uint8_t, 4>{c.params[0], c.params[1], c.params[2], c.params[3]};
        EXPECT_EQ(Flash(c.slot).operationMode, expected) << c.name;
    }
}

// Positions 0 to 7 answer with fixed modes and setting, whatever record is kept. Positions 8 and 9
// answer with the kept modes 1 and 4 and setting 1, and the last byte is the position itself.
TEST_F(ModuleFlashTest, ModeSwitchFixesTheModesAndRefusesWrites) {
    struct Case {
        int position;
        std::vector<uint8_t> answer;
    };
    // Kept record: RS-232C Dedicated, RS-422 Modbus RTU, Stand Alone.
    const Case cases[] = {
        {0, {0, 0, 0, 0}}, {1, {1, 1, 0, 1}}, {2, {0, 0, 1, 2}}, {3, {1, 1, 1, 3}},
        {4, {0, 1, 1, 4}}, {5, {1, 0, 1, 5}}, {6, {3, 0, 1, 6}}, {7, {3, 1, 1, 7}},
        {8, {1, 4, 1, 8}}, {9, {1, 4, 1, 9}},
    };
    for (const Case& c : cases) {
        // The record is set anew in each round because a write at position 9 goes through and
        // would replace it.
        Flash(kV3).operationMode = {0, 1, 4, 1};
        Flash(kV3).modeSwitch = c.position;
        EXPECT_EQ(Transmit(kV3, 11, Command({0xF2, 0})), 0);
        const Answer a = ReadReply(kV3);
        EXPECT_EQ(a.bytes, c.answer) << "switch " << c.position;
        // Only position 9 allows writing. Position 8 reads the kept record as well, yet refuses
        // the write with 0x4B like the fixed positions.
        EXPECT_EQ(Transmit(kV3, 11, Command({0xF1, 0, 0, 0, 1, 0})), c.position == 9 ? 0 : 0x4B)
            << "switch " << c.position;
    }
}

// The answer is 22 bytes, the 16 characters of "Velk I/F OS V3.1" and a 0, so it comes in blocks
// of 16, 16 and 7. Flag 01 means more follows and 00 marks the last block.
TEST_F(ModuleFlashTest, AnswerInSmallBlocksCarriesItsMoreFlag) {
    EXPECT_EQ(Transmit(kV3, 11, Command({0xF4, 2})), 0);
    const Answer a = ReadReply(kV3, 16);  // 39 bytes in blocks of 16
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.moreFlags, (std::vector<std::string>{"01", "01", "00"}));
    EXPECT_EQ(a.bytes.size(), 22u + 16u + 1u);
    EXPECT_EQ(a.length, 16) << "the first block's count";
    // The answer was taken: the next read of area 22 is the frame image.
    const Answer again = ReadReply(kV3);
    EXPECT_EQ(again.moreFlags, (std::vector<std::string>{"02"})) << "the slot, as before";
}

// The switch position reaches the module in the slot given by --slot, and without the option it is
// 9, the position that allows mode writes. Numbers out of range and text are refused when the
// options are parsed.
TEST(ModuleFlashOptions, ModeSwitchOption) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions({"--slot", "1", "--mode-switch", "6"}, o, error)) << error;
    PlcSimulator plc(o.plc);
    EXPECT_EQ(plc.Module(1)->flash.modeSwitch, 6);
    SimOptions d;
    ASSERT_TRUE(ParseSimOptions({}, d, error));
    EXPECT_EQ(PlcSimulator(d.plc).Module(0)->flash.modeSwitch, 9);
    for (const char* bad : {"16", "-1", "x"}) {
        SimOptions b;
        EXPECT_FALSE(ParseSimOptions({"--mode-switch", bad}, b, error)) << bad;
    }
}

}  // namespace
}  // namespace velk::sim
