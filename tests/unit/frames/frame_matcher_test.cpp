// The frame matcher on a table of frames: every segment type, a block check
// in ASCII and in hex, two frames that both match, and misses in the header,
// a constant, the tail and the length.

#include "frames/frame_matcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/frame_file.h"
#include "document/frame_record.h"

namespace velk::test {
namespace {

struct Seg {
    SegmentType type;
    std::string data;  // text, bytes or array name
    uint16_t size;
};

void Define(Image& image, int n, const std::string& name, uint16_t direction,
            std::vector<uint8_t> header, std::vector<Seg> segments, std::vector<uint8_t> tail,
            uint8_t bccDataType = 0) {
    FrameRecord r = FrameRecord::From(image, n);
    r.SetName(name);
    r.SetDirection(direction);
    HeadTailBytes h, t;
    h.fill(EndMarker);
    t.fill(EndMarker);
    std::copy(header.begin(), header.end(), h.begin());
    std::copy(tail.begin(), tail.end(), t.begin());
    r.SetHeader(h);
    r.SetTail(t);
    for (size_t k = 0; k < segments.size(); ++k) {
        r.SetSegmentType(static_cast<int>(k), segments[k].type);
        std::memset(r.SegmentData(static_cast<int>(k)), 0, kSegmentDataSize);
        std::memcpy(r.SegmentData(static_cast<int>(k)), segments[k].data.data(),
                    segments[k].data.size());
        r.SetSegmentSize(static_cast<int>(k), segments[k].size);
    }
    BccSettings bcc = r.Bcc();
    bcc.dataType = bccDataType;
    r.SetBcc(bcc);
    r.StoreTo(image, n);
}

class FrameMatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetToDefaults(doc);
        // 05 '0' 'A' 'B' 03 + two BCC characters.
        Define(doc, 0, "POLL", 1, {0x05, '0'}, {{SegmentType::ConstAscii, "AB", 2}},
               {0x03, BccMarker}, 1);
        // 02 7F 01, three data bytes, one BCC byte, 03.
        Define(doc, 1, "HEXC", 1, {0x02},
               {{SegmentType::ConstHex, "\x7F\x01", 2}, {SegmentType::ArrayNone, "SD1", 3}},
               {BccMarker, 0x03}, 2);
        // 02, a Convert array of 2 (four characters), 03.
        Define(doc, 4, "CONV", 2, {0x02}, {{SegmentType::ArrayConvert, "RD1", 2}}, {0x03});
        // 02, four data bytes, 03: the same length as CONV.
        Define(doc, 6, "ANY4", 2, {0x02}, {{SegmentType::ArrayNone, "RD1", 4}}, {0x03});
    }
    Image doc;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    return std::vector<uint8_t>(v.begin(), v.end());
}

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    MatchDirection direction;
    std::vector<int> frames;
    std::string detail;
};

TEST_F(FrameMatcher, TableOfFrames) {
    using D = MatchDirection;
    const std::vector<Case> table = {
        {"constant ASCII, BCC as two characters",
         Bytes({0x05, '0', 'A', 'B', 0x03, 'F', '3'}),
         D::Any,
         {0},
         "frame 0 POLL"},
        {"constant hex, array, BCC as one byte",
         Bytes({0x02, 0x7F, 0x01, 0xAA, 0xBB, 0xCC, 0x5A, 0x03}),
         D::Any,
         {1},
         "frame 1 HEXC"},
        {"two frames match",
         Bytes({0x02, '1', '2', '3', '4', 0x03}),
         D::Any,
         {4, 6},
         "frames 4 CONV, 6 ANY4"},
        {"received: both",
         Bytes({0x02, '1', '2', '3', '4', 0x03}),
         D::Received,
         {4, 6},
         "frames 4 CONV, 6 ANY4"},
        {"transmitted: only send frames are tried",
         Bytes({0x02, '1', '2', '3', '4', 0x03}),
         D::Transmitted,
         {},
         "no frame: segment 1 byte 1 is 0x31, frame 1 expects 0x7F"},
        {"miss in the header",
         Bytes({0x05, '1', 'A', 'B', 0x03, 'F', '3'}),
         D::Any,
         {},
         "no frame: header byte 2 is 0x31, frame 0 expects 0x30"},
        {"miss in a constant",
         Bytes({0x05, '0', 'A', 'C', 0x03, 'F', '3'}),
         D::Any,
         {},
         "no frame: segment 1 byte 2 is 0x43, frame 0 expects 0x42"},
        {"miss in the tail",
         Bytes({0x05, '0', 'A', 'B', 0x04, 'F', '3'}),
         D::Any,
         {},
         "no frame: tail byte 1 is 0x04, frame 0 expects 0x03"},
        {"an ASCII BCC needs two characters",
         Bytes({0x05, '0', 'A', 'B', 0x03, 'F'}),
         D::Any,
         {},
         "no frame: the row ends after 6 bytes, frame 0 expects 7 (tail BCC byte 2 is missing)"},
        {"a hex BCC is one byte",
         Bytes({0x02, 0x7F, 0x01, 0xAA, 0xBB, 0xCC, 0x5A, 0x5B, 0x03}),
         D::Any,
         {},
         "no frame: tail byte 2 is 0x5B, frame 1 expects 0x03"},
        {"a Convert array counts twice",
         Bytes({0x02, '1', '2', 0x03}),
         D::Any,
         {},
         "no frame: the row ends after 4 bytes, frame 4 expects 6 (segment 1 byte 4 is "
         "missing)"},
        {"longer than every frame",
         Bytes({0x05, '0', 'A', 'B', 0x03, 'F', '3', 0x00}),
         D::Any,
         {},
         "no frame: the row has 8 bytes, frame 0 ends after 7"},
    };
    for (const Case& c : table) {
        const FrameMatchResult r =
            MatchFrame(doc, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.direction);
        EXPECT_EQ(r.frames, c.frames) << c.what;
        EXPECT_EQ(FrameMatchDetail(doc, r), c.detail) << c.what;
        EXPECT_EQ(r.Matched(), !c.frames.empty()) << c.what;
    }
}

TEST_F(FrameMatcher, ColumnTextAndADocumentWithoutFrames) {
    const auto bytes = Bytes({0x02, '1', '2', '3', '4', 0x03});
    EXPECT_EQ(FrameColumnText(doc, MatchFrame(doc, bytes.data(), 6)), "4 CONV, 6 ANY4");
    EXPECT_EQ(FrameColumnText(doc, MatchFrame(doc, bytes.data(), 5)), "");

    Image empty;
    ResetToDefaults(empty);
    const FrameMatchResult r = MatchFrame(empty, bytes.data(), 6);
    EXPECT_FALSE(r.Matched());
    EXPECT_EQ(r.nearestMiss.frame, -1);
    EXPECT_EQ(FrameMatchDetail(empty, r), "no frame: the document defines none of this direction");
}

}  // namespace
}  // namespace velk::test
