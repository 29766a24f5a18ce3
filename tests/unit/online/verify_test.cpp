// Verify after writing: the module's channel read back into memory and
// compared with the document field by field, against the in-process PLC.

#include "online/verify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "online/module_diff.h"
#include "online/read_write.h"
#include "online_fixture.h"
#include "sim/plc_simulator.h"

namespace velk::test {
namespace {

class Verify : public OnlineTest {
  protected:
    // Frames at 2 and 7 (so the module's packed order differs from the
    // document's numbering), station 5, on the RS-232C side.
    void SetUp() override {
        Image& w = doc.document.working;
        ResetToDefaults(w);
        w.SetU16(doc::kChannel, kChannel232);
        w.SetU8(doc::kStation, 5);
        w.SetU16(doc::kLineType, 1);
        w.SetU16(doc::kCommFormat, 0x0015);  // 9600, 8, None, 1
        w.SetU8(doc::kDelayTime, 30);
        for (int n : {2, 7}) {
            FrameRecord r = FrameRecord::From(w, n);
            r.SetName("F" + std::to_string(n));
            r.SetDirection(1);
            const HeadTailBytes head{0x02, 'P', EndMarker, 0, 0, 0, 0, 0};
            r.SetHeader(head);
            uint8_t* s = r.data() + rec::kSegments;
            std::memset(s, 0, kSegmentSize);
            s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
            std::memcpy(s + rec::kSegData, "AB", 2);
            s[rec::kSegSize] = 2;
            r.StoreTo(w, n);
        }
        ASSERT_TRUE(SendAll(link, doc, owner, {kSlot, kChannel232, kOptionAll}));
        shell.boxes.clear();
    }

    // What verify reports for option, and the read's outcome.
    std::vector<std::string> Run(int option, Outcome* outcome = nullptr) {
        const Image before = doc.document.working;
        ModuleChannelData data;
        const Outcome read = ReadModuleChannel(link, owner, {kSlot, kChannel232, option}, data);
        if (outcome)
            *outcome = read;
        EXPECT_TRUE(doc.document.working == before) << "verify changes no document";
        if (!read)
            return {"read failed"};
        VerifyImages images;
        EXPECT_TRUE(MakeVerifyImages(doc.document.working, data, shell, owner, images));
        return DiffWithModule(images);
    }
};

TEST_F(Verify, AModuleHoldingWhatWasWrittenIsEqualForEveryOption) {
    for (int option : {kOptionBasicParameters, kOptionFrames, kOptionAll}) {
        Outcome read;
        EXPECT_EQ(Run(option, &read), std::vector<std::string>{}) << option;
        EXPECT_TRUE(read) << option;
    }
    EXPECT_TRUE(shell.boxes.empty()) << "no completion message, no failure";
}

// Header byte 0 of the first frame of the download image: image header (4),
// direction, link, name (16); its first segment's text after the header (8),
// the two counts, the segment's number and type.
constexpr size_t kFirstHeaderByte = 4 + 2 + 2 + 16;
constexpr size_t kFirstSegmentText = kFirstHeaderByte + 8 + 2 + 2 + 2 + 2;
// A basic parameter's byte in the 30 that travel.
constexpr size_t Param(int offset) {
    return static_cast<size_t>(offset - doc::kBasicParamsOffset);
}

struct Change {
    const char* what;
    std::function<void(sim::ChannelState&)> apply;
    int option;
    std::vector<std::string> expected;
};

// Each field by the panel's label, the sides labelled, the values as the
// panel and the segment editor show them.
TEST_F(Verify, OneByteChangedInTheModuleIsTheOneFieldReported) {
    const std::vector<Change> table = {
        {"station",
         [](sim::ChannelState& c) { c.basicParameters[Param(doc::kStation)] = 6; },
         kOptionAll,
         {"Station: module 06, file 05"}},
        {"delay time",
         [](sim::ChannelState& c) { c.basicParameters[Param(doc::kDelayTime)] = 20; },
         kOptionAll,
         {"Delay Time: module 20, file 30"}},
        {"type",
         [](sim::ChannelState& c) { c.basicParameters[Param(doc::kLineType)] = 2; },
         kOptionAll,
         {"Type: module Dial-Up Modem, file Null Modem"}},
        {"one word, two lists",
         [](sim::ChannelState& c) { c.basicParameters[Param(doc::kCommFormat)] = 0x37; },
         kOptionBasicParameters,
         {"Baudrate: module 38400, file 9600", "Parity: module Odd, file None"}},
        {"a word the lists cannot show",
         [](sim::ChannelState& c) { c.basicParameters[Param(doc::kCommFormat) + 1] = 0x12; },
         kOptionBasicParameters,
         {"Baudrate: module word 0x1215, file 9600", "Data Bit: module word 0x1215, file 8",
          "Parity: module word 0x1215, file None", "Stop Bit: module word 0x1215, file 1"}},
        {"header of the first frame, named as the frame list numbers it",
         [](sim::ChannelState& c) { c.frameImage[kFirstHeaderByte + 1] = 'Q'; },
         kOptionAll,
         {"frame 2 \"F2\": Header: module \"[STX][Q]\", file \"[STX][P]\""}},
        {"a segment as the segment editor shows it",
         [](sim::ChannelState& c) { c.frameImage[kFirstSegmentText + 1] = 'C'; },
         kOptionFrames,
         {"frame 2 \"F2\": SG1: module CONST ASCII \"AC\", file CONST ASCII \"AB\""}},
        {"a control character in a name",
         [](sim::ChannelState& c) { c.frameImage[kFirstHeaderByte - 15] = 0x01; },
         kOptionFrames,
         {"frame 2 \"F2\": Frame Name: module \"F\\x01\", file \"F2\""}},
        {"a frame change is not looked at by a parameter verify",
         [](sim::ChannelState& c) { c.frameImage[kFirstHeaderByte + 1] = 'Q'; },
         kOptionBasicParameters,
         {}},
        {"a parameter change is not looked at by a frame verify",
         [](sim::ChannelState& c) { c.basicParameters[0] = 6; },
         kOptionFrames,
         {}},
    };
    for (const Change& c : table) {
        sim::ChannelState saved = Module().rs232;
        c.apply(Module().rs232);
        EXPECT_EQ(Run(c.option), c.expected) << c.what;
        Module().rs232 = saved;
    }
}

TEST_F(Verify, AFrameTheModuleLacksOrHoldsBeyondTheDocumentIsNamed) {
    // The module keeps only the first frame: F7 is missing there.
    Image one = doc.document.working;
    one.SetU8(Image::FrameOffset(7) + rec::kName, 0);
    ComputeImageLinks(one);
    Module().rs232.frameImage = DownloadImageBytes(one);
    EXPECT_EQ(Run(kOptionFrames),
              std::vector<std::string>{"frame 7 \"F7\": defined in the file only"});
}

TEST_F(Verify, AFailedReadIsAFailureNotEquality) {
    plc.AddFault({sim::FaultKind::NoReply, sim::RequestKind::BlockRead, 1, 0});
    Outcome read;
    EXPECT_EQ(Run(kOptionAll, &read), std::vector<std::string>{"read failed"});
    EXPECT_FALSE(read);
    EXPECT_FALSE(shell.boxes.empty()) << "the engine shows why";
}

}  // namespace
}  // namespace velk::test
