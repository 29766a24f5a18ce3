/*
 * Checks the download image built from the working document, both the file's bytes and the fields
 * written back into the document. The file is a four-byte head followed by one entry for each
 * defined frame, linked by file offsets. Other tests cover the immediate-response checks that can
 * refuse a build, and what a refused or failed build leaves behind. Most go through the fixture:
 * set up frames, build, then read the file or the recorded message boxes.
 */
#include "document/download_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/unit/document/document_fixture.h"

namespace velk {
namespace {

class DownloadImageTest : public ::testing::Test, public test::DocumentFixture {
  protected:
    // No path is passed, so the image goes to frame.dwn in the program folder, which the fixture
    // set to its temporary folder.
    std::vector<uint8_t> Build() {
        EXPECT_TRUE(BuildDownloadImage(doc, shell, nullptr));
        return ReadAll(dir.File("frame.dwn"));
    }
    // Words in the file are little-endian, low byte first.
    static uint16_t U16(const std::vector<uint8_t>& b, size_t off) {
        return static_cast<uint16_t>(b[off] | b[off + 1] << 8);
    }
};

// The first word counts the bytes after itself: 2 for the frame count alone, in a file of 4 bytes.
TEST_F(DownloadImageTest, EmptyDocumentGivesFourBytes) {
    EXPECT_EQ(Build(), (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(doc.document.working.U16(doc::kImageLength), 2);
    EXPECT_EQ(Frame(0).Link(), 0);
}

TEST_F(DownloadImageTest, WorkedExampleByteForByte) {
    // Slots 0 and 2 are used and slot 1 is left free, to show that the file packs the segments
    // together but keeps their slot numbers.
    FrameRecord f0 = Named(0, "FRAME0");
    f0.SetHeader({0x02, 0x41, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    test::SetSegment(f0, 0, SegmentType::ConstAscii, "AB", 2);
    test::SetSegment(f0, 2, SegmentType::ArrayConvert, "SD1", 10);
    f0.SetTail({0x03, BccMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    f0.SetImmediateResponse("FRAME5");
    SetFrame(0, f0);
    FrameRecord f5 = Named(5, "FRAME5");
    f5.SetDirection(2);
    SetFrame(5, f5);

    std::vector<uint8_t> file = Build();
    ASSERT_EQ(file.size(), 224u);

    // Expected bytes assembled field by field.
    std::vector<uint8_t> want;
    auto u16 = [&](uint16_t v) {
        want.push_back(v & 0xFF);
        want.push_back(v >> 8);
    };
    auto bytes = [&](const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        want.insert(want.end(), b, b + n);
    };
    // Pads with zeros to n bytes; s must not be longer than n.
    auto text = [&](const std::string& s, size_t n) {
        std::vector<uint8_t> field(n, 0);
        std::memcpy(field.data(), s.data(), s.size());
        bytes(field.data(), n);
    };
    // Neither frame sets these bytes, so both entries are expected to carry the same defaults.
    const uint8_t defaultBcc[16] = {0x01, 0x01, 0xFF, 0x01, 0x48, 0x5B, 0x01, 0x5D,
                                    0x7E, 0x54, 0x5B, 0x00, 0x5D, 0x00, 0x00, 0x00};
    // The file's 224 bytes less the 2 of this word.
    u16(222);
    u16(2);
    // Entry 0 at offset 4.
    u16(1);
    // Offset of the next entry. An entry takes 72 bytes plus 38 for each segment, so this one
    // takes 72 + 2 * 38 = 148 and, starting at 4, ends at 152.
    u16(152);
    text("FRAME0", 16);
    bytes("\x02\x41\xFD\xFD\xFD\xFD\xFD\xFD", 8);
    u16(2);  // segments
    // The ConstAscii segment counts as a segment but not as an array.
    u16(1);  // arrays
    u16(0);  // segment in slot 0
    u16(1);
    text("AB", 32);
    u16(2);
    u16(2);  // segment in slot 2
    u16(2);
    text("SD1", 32);
    u16(10);
    bytes("\x03\xFE\xFD\xFD\xFD\xFD\xFD\xFD", 8);
    bytes(defaultBcc, 16);
    text("FRAME5", 16);
    // Entry 1 at offset 152.
    u16(2);
    // A link of 0 marks the last entry.
    u16(0);
    text("FRAME5", 16);
    bytes("\xFD\xFD\xFD\xFD\xFD\xFD\xFD\xFD", 8);
    u16(0);
    u16(0);
    bytes("\xFD\xFD\xFD\xFD\xFD\xFD\xFD\xFD", 8);
    bytes(defaultBcc, 16);
    text("", 16);
    EXPECT_EQ(file, want);

    // The document carries the same fields.
    EXPECT_EQ(doc.document.working.U16(doc::kImageLength), 222);
    EXPECT_EQ(doc.document.working.U16(doc::kFrameCountField), 2);
    EXPECT_EQ(Frame(0).Link(), 152);
    EXPECT_EQ(Frame(5).Link(), 0);
    EXPECT_EQ(Frame(0).SegmentNumber(0), 0);
    EXPECT_EQ(Frame(0).SegmentNumber(2), 2);
    EXPECT_EQ(Frame(0).SegmentNumber(1), 999);  // unused slots keep theirs
}

// With all 64 frames and 8 segments in each, an entry takes 72 + 8 * 38 = 376 bytes, and the file
// 4 + 64 * 376 = 24068.
TEST_F(DownloadImageTest, LastEntryLinkIsZeroAndTheLargestImageFits) {
    for (int n = 0; n < 64; ++n) {
        FrameRecord r = Named(n, "F" + std::to_string(n));
        for (int k = 0; k < 8; ++k)
            test::SetSegment(r, k, SegmentType::ConstHex, "\x01", 1);
        SetFrame(n, r);
    }
    std::vector<uint8_t> file = Build();
    ASSERT_EQ(file.size(), 24068u);
    EXPECT_EQ(U16(file, 0), 24066);
    EXPECT_EQ(U16(file, 2), 64);
    EXPECT_EQ(Frame(63).Link(), 0);
    EXPECT_EQ(Frame(62).Link(), 4 + 63 * 376);
    // Each link points at the next entry's direction field.
    size_t off = 4;
    // Follows the links from entry to entry. The name begins 4 bytes into an entry, after
    // direction and link, and every name here starts with 'F'.
    for (int n = 0; n < 63; ++n) {
        off = U16(file, off + 2);
        EXPECT_EQ(file[off + 4], 'F');
    }

    // A single frame 63 with no segments: a 72-byte entry whose link is 0.
    ResetToDefaults(doc);
    Revert(doc);
    Named(63, "LAST");
    file = Build();
    ASSERT_EQ(file.size(), 76u);
    EXPECT_EQ(U16(file, 4 + 2), 0);
    // The segment count lies 28 bytes into the entry, after direction (2), link (2), name (16) and
    // header (8).
    EXPECT_EQ(U16(file, 4 + 28), 0);
}

TEST_F(DownloadImageTest, UnwritableFileReportsNoMemory) {
    // This folder is never created and the user data folder is left empty, so neither offers a
    // place to write.
    doc.folders.programFolder = dir.File("missing");
    doc.folders.userDataFolder.clear();
    EXPECT_FALSE(BuildDownloadImage(doc, shell, nullptr));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "No Memory.");
    EXPECT_EQ(shell.boxes[0].Caption(), "System Error");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
}

TEST_F(DownloadImageTest, BuildToAGivenPath) {
    Named(1, "X");
    std::string path = dir.File("out.dwn");
    ASSERT_TRUE(BuildDownloadImage(doc, shell, nullptr, path));
    // The 4-byte head and one 72-byte entry without segments.
    EXPECT_EQ(ReadAll(path).size(), 76u);
}

struct ImmediateCase {
    const char* what;
    // Frames: index, name, immediate-response name, ArrayNone segment.
    struct F {
        int n;
        const char* name;
        const char* response;
        SegmentType arrayType;
    };
    std::vector<F> frames;
    const char* message;  // nullptr: passes
    // Counted from 1, as in the caption: frame index 3 is shown as 4. It is the frame that names
    // the response, not the one referred to.
    int captionFrame;
};

TEST_F(DownloadImageTest, ImmediateResponseChecks) {
    // Names are matched by exact case and the search stops at the first match: in the last case
    // the ArrayNone segment of the second "B" goes unnoticed.
    const ImmediateCase cases[] = {
        {"no response names", {{0, "A", "", SegmentType::None}}, nullptr, 0},
        {"names a defined frame",
         {{0, "A", "B", SegmentType::None}, {9, "B", "", SegmentType::None}},
         nullptr,
         0},
        {"names itself", {{4, "SELF", "SELF", SegmentType::None}}, nullptr, 0},
        {"missing frame, number 4",
         {{3, "A", "MISSING", SegmentType::None}},
         "Frame for immediate reponse frame is not defined.",
         4},
        {"case counts",
         {{0, "A", "b", SegmentType::None}, {1, "B", "", SegmentType::None}},
         "Frame for immediate reponse frame is not defined.",
         1},
        {"referenced frame has ArrayNone",
         {{0, "A", "B", SegmentType::None}, {1, "B", "", SegmentType::ArrayNone}},
         "Array Type could not be used in immediate response.",
         1},
        {"referenced frame has only Convert arrays",
         {{0, "A", "B", SegmentType::None}, {1, "B", "", SegmentType::ArrayConvert}},
         nullptr,
         0},
        {"undefined frame still takes part",
         {{10, "", "GONE", SegmentType::None}},
         "Frame for immediate reponse frame is not defined.",
         11},
        {"first matching frame decides",
         {{0, "A", "B", SegmentType::None},
          {1, "B", "", SegmentType::None},
          {2, "B", "", SegmentType::ArrayNone}},
         nullptr,
         0},
    };
    for (const auto& c : cases) {
        // The cases share one document and one shell, so both are cleared to keep frames and boxes
        // from carrying over.
        ResetToDefaults(doc);
        Revert(doc);
        shell.boxes.clear();
        for (const auto& f : c.frames) {
            FrameRecord r = Frame(f.n);
            r.SetName(f.name);
            r.SetImmediateResponse(f.response);
            // Slot 5 with the slots before it unused, so the check has to look past empty slots to
            // find the array.
            if (f.arrayType != SegmentType::None)
                test::SetSegment(r, 5, f.arrayType, "SD1", 1);
            SetFrame(f.n, r);
        }
        // A copy to compare with: a refused build must not have changed lengths, links or any
        // other field of the document.
        Image before = doc.document.working;
        bool ok = BuildDownloadImage(doc, shell, nullptr);
        EXPECT_EQ(ok, c.message == nullptr) << c.what;
        if (c.message) {
            ASSERT_EQ(shell.boxes.size(), 1u) << c.what;
            EXPECT_EQ(shell.boxes[0].spec.text, c.message) << c.what;
            EXPECT_EQ(shell.boxes[0].Caption(),
                      "Input Error:" + std::to_string(c.captionFrame) + "th Frame")
                << c.what;
            EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
            EXPECT_TRUE(doc.document.working == before) << c.what;
        } else {
            EXPECT_TRUE(shell.boxes.empty()) << c.what;
        }
    }
}

// The refusal has to come before the output file is touched, so the image of the earlier build
// stays byte for byte.
TEST_F(DownloadImageTest, RefusedCheckLeavesTheOldFile) {
    Named(0, "A");
    std::vector<uint8_t> first = Build();
    FrameRecord r = Named(1, "B");
    r.SetImmediateResponse("none");
    SetFrame(1, r);
    EXPECT_FALSE(BuildDownloadImage(doc, shell, nullptr));
    EXPECT_EQ(ReadAll(dir.File("frame.dwn")), first);
}

}  // namespace
}  // namespace velk
