/*
 * Tests reading a module's parameters and frames into the document's working image, and writing
 * them back out. Reads are checked through StoreReceivedImage with hand-built images and through
 * whole commands against the simulated module; writes are checked by the requests sent, the boxes
 * shown and the module's state. The helpers at the top edit frame records at their byte offsets or
 * put together a frame image as it travels on the link. Requests and boxes pile up in the port and
 * the shell, so tests clear them between commands.
 */
#include "online/read_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "link/block_transfer.h"
#include "online_fixture.h"

namespace velk::test {
namespace {

using platform::Answer;
using ReadWrite = OnlineTest;

// Writes one segment of record n: type, text and size.
void SetSegment(Image& image, int n, int k, SegmentType type, const std::string& text,
                uint16_t size) {
    // The slot is zeroed before it is filled, which leaves its number and the high bytes of type
    // and size at 0. The text is copied without a bound, so it must fit the data field, and the
    // size must be below 256.
    uint8_t* s = image.data() + Image::FrameOffset(n) + rec::kSegments + kSegmentSize * k;
    std::memset(s, 0, kSegmentSize);
    s[rec::kSegType] = static_cast<uint8_t>(type);
    std::memcpy(s + rec::kSegData, text.data(), text.size());
    s[rec::kSegSize] = static_cast<uint8_t>(size);
}

// Works on a record taken from the image and puts it back at the end with StoreTo. Segments are
// not touched, so a record defined again under a new name keeps the ones it had.
void DefineFrame(Image& image, int n, const std::string& name, uint16_t direction) {
    FrameRecord r = FrameRecord::From(image, n);
    r.SetName(name);
    r.SetDirection(direction);
    uint8_t* p = r.data();
    // EndMarker closes the used part of the field: two bytes of header here, and in the tail below
    // a BccMarker and 0x03.
    const uint8_t header[8] = {0x02, 'H', EndMarker, 0, 0, 0, 0, 0};
    std::memcpy(p + rec::kHeader, header, 8);
    const uint8_t tail[8] = {BccMarker, 0x03, EndMarker, 0, 0, 0, 0, 0};
    std::memcpy(p + rec::kTail, tail, 8);
    p[rec::kBcc] = 2;  // a sum rule
    p[rec::kBcc + 3] = 1;
    r.StoreTo(image, n);
}

std::string SegmentText(const Image& image, int n, int k) {
    return image.Text(Image::FrameOffset(n) + rec::kSegments + kSegmentSize * k + rec::kSegData,
                      kSegmentDataSize);
}
// field is a byte offset inside the segment, one of the rec::kSeg constants, not a running index.
uint16_t SegmentField(const Image& image, int n, int k, int field) {
    return image.U16(Image::FrameOffset(n) + rec::kSegments + kSegmentSize * k + field);
}

// A record cleared for a read is not all zeros. Direction and the first BCC byte are 1, header and
// tail begin with EndMarker and so are empty, and each segment number is kClearedSegmentNumber,
// which tells an unused slot from one that was received with number 0.
void ExpectClearedForRead(const Image& image, int n) {
    const int o = Image::FrameOffset(n);
    EXPECT_EQ(image.U16(o + rec::kDirection), 1) << n;
    EXPECT_EQ(image.U16(o + rec::kLink), 0) << n;
    EXPECT_EQ(image.U8(o + rec::kName), 0) << n;
    EXPECT_EQ(image.U8(o + rec::kHeader), EndMarker) << n;
    EXPECT_EQ(image.U16(o + rec::kSegmentCountField), 0) << n;
    EXPECT_EQ(image.U16(o + rec::kArrayCount), 0) << n;
    for (int k = 0; k < kSegmentCount; ++k) {
        EXPECT_EQ(SegmentField(image, n, k, rec::kSegNumber), kClearedSegmentNumber) << n << k;
        EXPECT_EQ(SegmentField(image, n, k, rec::kSegType), 0) << n << k;
        EXPECT_EQ(SegmentField(image, n, k, rec::kSegSize), 0) << n << k;
        EXPECT_EQ(SegmentText(image, n, k), "") << n << k;
    }
    EXPECT_EQ(image.U8(o + rec::kTail), EndMarker) << n;
    EXPECT_EQ(image.U8(o + rec::kBcc), 1) << n;
    EXPECT_EQ(image.U8(o + rec::kImmediateResponse), 0) << n;
}

// A frame image entry by hand: head, segments (number, type, text, size), tail.
struct Seg {
    uint16_t number;
    SegmentType type;
    std::string text;
    // Kept apart from the text's length so that a test can announce more bytes than the text has.
    uint16_t size;
};
// Low byte first: 1000 is 0x03E8 and is stored as E8 03.
void PutU16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(x & 0xFF);
    v.push_back(x >> 8);
}
// An entry takes 72 bytes and 38 more for each segment. segCount is written as given and not taken
// from segs, so a test can announce segments that do not follow.
void AppendEntry(std::vector<uint8_t>& img, const std::string& name, uint16_t segCount,
                 const std::vector<Seg>& segs) {
    PutU16(img, 2);  // direction
    PutU16(img, 0);  // link
    std::string n = name;
    // Pads the name with zeros to its 16 bytes; a longer one is cut.
    n.resize(16, '\0');
    img.insert(img.end(), n.begin(), n.end());
    const uint8_t header[8] = {'<', EndMarker};
    img.insert(img.end(), header, header + 8);
    PutU16(img, segCount);
    PutU16(img, 0);
    for (const Seg& s : segs) {
        PutU16(img, s.number);
        PutU16(img, static_cast<uint16_t>(s.type));
        std::string t = s.text;
        t.resize(32, '\0');
        img.insert(img.end(), t.begin(), t.end());
        PutU16(img, s.size);
    }
    const uint8_t tail[40] = {'>', EndMarker};
    img.insert(img.end(), tail, tail + 40);
}
// The first word is the length without itself, so it counts the entries and the two bytes of the
// frame count. One entry with one segment has 110 bytes and gives 112. frameCount is independent
// of the entries, which lets a test claim too many. The rest is filled with zeros up to
// kImageSize.
std::vector<uint8_t> ImageOf(uint16_t frameCount, const std::vector<uint8_t>& entries) {
    std::vector<uint8_t> img;
    PutU16(img, static_cast<uint16_t>(entries.size() + 2));
    PutU16(img, frameCount);
    img.insert(img.end(), entries.begin(), entries.end());
    img.resize(kImageSize, 0);
    return img;
}

TEST_F(ReadWrite, BasicParametersReplaceExactlyTheirBlock) {
    Image& w = doc.document.working;
    // 0xEE does not occur among the received values 1 to 30, so a byte written outside the block,
    // or missed inside it, shows up.
    for (int i = 0; i < 64; ++i)
        w.SetU8(i, 0xEE);
    w.SetU16(doc::kChannel, kChannel422);
    std::vector<uint8_t> image(kImageSize, 0);
    for (int i = 0; i < 30; ++i)
        image[i] = static_cast<uint8_t>(i + 1);
    // The 30 received bytes land at document offsets 2 to 31. Storing them leaves the channel at
    // 422 although the area is that of 232; setting it is the read command's job.
    StoreReceivedImage(doc, image.data(), kAreaParams232);
    EXPECT_EQ(w.U16(doc::kChannel), kChannel422);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(w.U8(2 + i), i + 1);
    for (int i = 32; i < 64; ++i)
        EXPECT_EQ(w.U8(i), 0xEE);
}

TEST_F(ReadWrite, ReceivedFramesFillRecordsFromZeroAndClearTheRest) {
    Image& w = doc.document.working;
    ResetToDefaults(w);
    DefineFrame(w, 5, "FIVE", 1);
    SetSegment(w, 5, 0, SegmentType::ConstAscii, "ABC", 3);
    SetSegment(w, 5, 2, SegmentType::ArrayConvert, "SD1", 12);
    // Slot 1 stays unused between two used ones, to show that the gap survives the transfer.
    DefineFrame(w, 9, "NINE", 2);
    DefineFrame(w, 20, "TWENTY", 2);
    SetSegment(w, 20, 7, SegmentType::ConstHex, "\x01\x02", 2);
    // Five bytes, so that the terminating zero of "FIVE" is copied too. Frame 20 thereby refers to
    // frame 5 by name.
    std::memcpy(w.data() + Image::FrameOffset(20) + rec::kImmediateResponse, "FIVE", 5);
    ComputeImageLinks(w);
    const auto dwn = DownloadImageBytes(w);
    Module().rs232.frameImage = dwn;

    // The document now holds other frames everywhere; the read replaces them.
    Image before = w;
    // Puts a name into all records, so one that the read neither fills nor clears would be found.
    for (int n = 0; n < kFrameCount; ++n)
        DefineFrame(w, n, "OLD" + std::to_string(n), 1);
    ASSERT_TRUE(ReceiveFrameData(link, doc, owner, {kSlot, kChannel232, kOptionFrames}));
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Completed."});
    EXPECT_EQ(shell.boxes[0].Caption(), "Receive Frame Data");

    // As in the image itself, the length leaves out its own two bytes.
    EXPECT_EQ(w.U16(doc::kImageLength), dwn.size() - 2);
    EXPECT_EQ(w.U16(doc::kFrameCountField), 3);
    // The image holds only defined frames, in record order, so records 5, 9 and 20 come back as 0,
    // 1 and 2.
    const int from[3] = {5, 9, 20};
    for (int i = 0; i < 3; ++i) {
        const FrameRecord got = FrameRecord::From(w, i);
        const FrameRecord want = FrameRecord::From(before, from[i]);
        EXPECT_EQ(got.Name(), want.Name());
        EXPECT_EQ(got.Direction(), want.Direction());
        EXPECT_EQ(0, std::memcmp(got.data() + rec::kHeader, want.data() + rec::kHeader, 8));
        EXPECT_EQ(0, std::memcmp(got.data() + rec::kTail, want.data() + rec::kTail, 40));
        EXPECT_EQ(got.SegmentCount(), want.SegmentCount());
    }
    EXPECT_EQ(SegmentText(w, 0, 0), "ABC");
    EXPECT_EQ(SegmentField(w, 0, 2, rec::kSegSize), 12);
    // The unused slot between the two received segments keeps its cleared state instead of being
    // closed up.
    EXPECT_EQ(SegmentField(w, 0, 1, rec::kSegNumber), kClearedSegmentNumber);
    EXPECT_EQ(SegmentText(w, 2, 7), "\x01\x02");
    for (int n = 3; n < kFrameCount; ++n)
        ExpectClearedForRead(w, n);

    // Built again, the document gives the module's image back.
    ComputeImageLinks(w);
    // The frames now sit in other records than when the image was first built, yet the bytes are
    // equal. The image therefore depends on the order of the frames and not on their record
    // numbers, and the reference to "FIVE" has survived.
    EXPECT_EQ(DownloadImageBytes(w), dwn);
}

TEST_F(ReadWrite, SegmentNumberChoosesTheSlot) {
    std::vector<uint8_t> entries;
    // The only segment comes first in the image but carries number 5, so it must go to slot 5 and
    // leave slot 0 cleared.
    AppendEntry(entries, "S5", 1, {{5, SegmentType::ConstAscii, "XYZ", 3}});
    const auto img = ImageOf(1, entries);
    StoreReceivedImage(doc, img.data(), kAreaFrames422);
    const Image& w = doc.document.working;
    EXPECT_EQ(SegmentText(w, 0, 5), "XYZ");
    EXPECT_EQ(SegmentField(w, 0, 5, rec::kSegNumber), 5);
    EXPECT_EQ(SegmentField(w, 0, 5, rec::kSegType), 1);
    for (int k : {0, 1, 2, 3, 4, 6, 7}) {
        EXPECT_EQ(SegmentField(w, 0, k, rec::kSegNumber), kClearedSegmentNumber) << k;
        EXPECT_EQ(SegmentField(w, 0, k, rec::kSegType), 0) << k;
    }
}

// The counts and numbers in a received image are not to be relied on. Each case breaks one of them
// and states how many frames may be stored; whatever lies outside the document's tables is
// dropped.
TEST_F(ReadWrite, HostileImagesStayInsideTheDocument) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int framesStored;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> e;
        // 70 complete entries with a matching count, so the document's limit of 64 records is what
        // ends the storing.
        for (int i = 0; i < 70; ++i)
            AppendEntry(e, "F" + std::to_string(i), 0, {});
        cases.push_back({"frame count above 64", ImageOf(70, e), 64});
    }
    {
        std::vector<uint8_t> e;
        // Number 9 is outside the slots 0 to 7. Its segment has to be stepped over and not end the
        // entry, as the one after it is still wanted.
        AppendEntry(
            e, "A", 2,
            {{9, SegmentType::ConstAscii, "NINE", 4}, {1, SegmentType::ConstAscii, "ONE", 3}});
        cases.push_back({"segment number above 7", ImageOf(1, e), 1});
    }
    {
        std::vector<uint8_t> e;
        AppendEntry(e, "A", 0, {});
        AppendEntry(e, "B", 1000, {});  // 38000 bytes of segments announced
        cases.push_back({"segment count beyond the image", ImageOf(2, e), 1});
    }
    {
        std::vector<uint8_t> e;
        // Each entry has 72 + 8 * 38 = 376 bytes, so 64 of them take 24064. All eight segments
        // carry number 0 and meet in the same slot, which is a duplicate the reader has to put up
        // with.
        for (int i = 0; i < 64; ++i)
            AppendEntry(e, "G", 8, std::vector<Seg>(8, Seg{0, SegmentType::ConstAscii, "X", 1}));
        // The largest image, then a frame count claiming more.
        cases.push_back({"largest image", ImageOf(0xFFFF, e), 64});
    }
    for (const Case& c : cases) {
        // A fresh copy normally has no spare capacity behind its last byte, so a memory checker
        // can notice a read beyond the image.
        std::vector<uint8_t> guarded(c.image);
        StoreReceivedImage(doc, guarded.data(), kAreaFrames232);
        const Image& w = doc.document.working;
        // The document keeps the number of frames stored, not the number announced.
        EXPECT_EQ(w.U16(doc::kFrameCountField), c.framesStored) << c.what;
        for (int n = 0; n < kFrameCount; ++n) {
            // The document is not reset between cases. After 64 stored frames, the next case with
            // one frame also proves that the other 63 records were cleared.
            EXPECT_EQ(w.U8(Image::FrameOffset(n) + rec::kName) != 0, n < c.framesStored)
                << c.what << " frame " << n;
        }
    }
    const Image& w = doc.document.working;
    // The skipped segment 9 did not land anywhere; segment 1 did.
    StoreReceivedImage(doc, cases[1].image.data(), kAreaFrames232);
    EXPECT_EQ(SegmentText(w, 0, 1), "ONE");
    // The image announced two segments, but only the stored one is counted.
    EXPECT_EQ(w.U16(Image::FrameOffset(0) + rec::kSegmentCountField), 1);
    for (int k : {0, 2, 3, 4, 5, 6, 7})
        EXPECT_EQ(SegmentText(w, 0, k), "") << k;
}

TEST_F(ReadWrite, ReceivedTextsAreNormalised) {
    std::vector<uint8_t> e;
    // The text fills all 32 bytes and the size claims 40. The last byte is needed for the
    // terminating zero, so 31 characters remain and the size is brought down to 31 with them.
    AppendEntry(e, "N", 1, {{0, SegmentType::ConstAscii, std::string(32, 'Q'), 40}});
    const auto img = ImageOf(1, e);
    StoreReceivedImage(doc, img.data(), kAreaFrames232);
    EXPECT_EQ(SegmentText(doc.document.working, 0, 0), std::string(31, 'Q'));
    EXPECT_EQ(SegmentField(doc.document.working, 0, 0, rec::kSegSize), 31);
}

TEST_F(ReadWrite, ReadCommandAsksRunsAndSetsTheChannel) {
    // Gives the 422 side the values 100 to 129, the first of which is expected at document offset
    // 2.
    for (uint8_t i = 0; i < 30; ++i)
        Module().rs422.basicParameters[i] = i + 100;
    doc.document.working.SetU16(doc::kChannel, kChannel232);
    ASSERT_TRUE(RunReadCommand(link, doc, owner, {kSlot, kChannel422, kOptionBasicParameters}));
    // The command moves the document from channel 232 to the channel that was read.
    EXPECT_EQ(doc.document.working.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(doc.document.working.U8(2), 100);
    // The question comes first and the completion second. No answer was queued, so the shell lets
    // the question pass.
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Read basic parameters in link3 into file?");
    EXPECT_EQ(shell.boxes[0].Caption(), "Read");
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(shell.boxes[1].Caption(), "Receive Basic Parameters");

    struct Case {
        int option;
        const char* question;
    };
    for (const Case& c :
         {Case{kOptionFrames, "Read frame data in link3 into file?"},
          Case{kOptionAll, "Read basic parameters and frame data in link3 into file?"}}) {
        shell.boxes.clear();
        port->sent.clear();
        // Queued anew for each case. Cancel has to end the command before anything is sent.
        shell.answers = {Answer::Cancel};
        EXPECT_FALSE(RunReadCommand(link, doc, owner, {kSlot, kChannel232, c.option}));
        EXPECT_EQ(shell.Texts(), std::vector<std::string>{c.question});
        EXPECT_TRUE(port->sent.empty());
    }
    shell.boxes.clear();
    // With nothing chosen the command gives up before it even asks.
    EXPECT_FALSE(RunReadCommand(link, doc, owner, {kSlot, kChannel232, kOptionNone}));
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(ReadWrite, ReadAllStopsWhenTheParametersFail) {
    doc.document.working.SetU16(doc::kChannel, kChannel422);
    const Image before = doc.document.working;
    // Refuses the first block read, which is the one for the parameters. The expected box has the
    // general NAK text, not one chosen by the code 0x4B.
    plc.AddFault({sim::FaultKind::Nak, sim::RequestKind::BlockRead, 1, 0x4B});
    EXPECT_FALSE(RunReadCommand(link, doc, owner, {kSlot, kChannel232, kOptionAll}));
    EXPECT_EQ(Requests().size(), 1u);
    // Compares the whole image. The channel must still be 422 too, so it may only be changed after
    // a successful read.
    EXPECT_TRUE(doc.document.working == before);
    EXPECT_EQ(shell.boxes.back().spec.text,
              "NAK occurred. Check Communication Channel and Slot Number.");
}

// Which requests a write sent, by kind.
struct Trace {
    int versions = 0, stops = 0, blocks = 0;
};
// Sorts requests by their first two characters; rfind with position 0 matches at the start only.
// Requests of other kinds are not counted.
Trace Classify(const std::vector<std::string>& requests) {
    Trace t;
    for (const auto& r : requests) {
        if (r.rfind("rs", 0) == 0)
            ++t.versions;
        if (r.rfind("z1", 0) == 0)
            ++t.stops;
        if (r.rfind("z2", 0) == 0)
            ++t.blocks;
    }
    return t;
}

TEST_F(ReadWrite, WriteGatesByOptionBaudChannelAndVersion) {
    // Each case fixes what a write asks the module and shows, in order. Writes that include
    // parameters query the version before the question, and query it again when the baud code
    // calls for the high speed check. Writing frames alone queries nothing.
    struct Case {
        const char* what;
        int option;
        int slot;
        int channel;  // document channel and CurrentChannel
        // The codes do not follow the speeds: 7 is 38400, 8 is 76800, 9 is 57600 and 10 is 115200.
        int baud;
        // Expected requests by kind. When the high speed check refuses, stops is 1 and blocks is
        // 0: the channel has been stopped although no data follows.
        int versions, stops, blocks;
        std::vector<std::string> texts;
    };
    const std::string done = "Completed.";
    const std::string timeset = "Timeset is supplied from Velk I/F Module V3.0.";
    // In slot 5 the old module gets the time setting warning, which does not hold the write up. An
    // empty slot fails at the first version query, so neither the question nor a stop follows.
    // Writing everything sends two blocks, one for parameters and one for frames, and shows a
    // completion box for each.
    const Case cases[] = {
        {"basic, 38400",
         kOptionBasicParameters,
         kSlot,
         232,
         7,
         1,
         1,
         1,
         {"Send basic parameter to Link 3?", done}},
        {"basic, 57600",
         kOptionBasicParameters,
         kSlot,
         232,
         9,
         2,
         1,
         1,
         {"Send basic parameter to Link 3?", done}},
        {"basic, old module, low baud",
         kOptionBasicParameters,
         5,
         232,
         7,
         1,
         1,
         1,
         {timeset, "Send basic parameter to Link 5?", done}},
        {"basic, old module, 115200",
         kOptionBasicParameters,
         5,
         232,
         10,
         2,
         1,
         0,
         {timeset, "Send basic parameter to Link 5?",
          "Over 57600bps is supported from Velk I/F Module V3.0."}},
        {"basic, old module, 422 76800",
         kOptionBasicParameters,
         5,
         422,
         8,
         2,
         1,
         0,
         {timeset, "Send basic parameter to Link 5?",
          "57600bps and 115200bps is supported from Velk I/F Module V3.0."}},
        {"frames: no version check",
         kOptionFrames,
         5,
         232,
         10,
         0,
         1,
         1,
         {"Send frame data to Link 5?", done}},
        {"all, 232 76800",
         kOptionAll,
         5,
         232,
         8,
         1,
         1,
         2,
         {timeset, "Send both basic parameter and frame data to Link 5?", done, done}},
        {"all, 422 57600",
         kOptionAll,
         5,
         422,
         9,
         1,
         1,
         2,
         {timeset, "Send both basic parameter and frame data to Link 5?", done, done}},
        {"all, 422 76800",
         kOptionAll,
         5,
         422,
         8,
         2,
         1,
         0,
         {timeset, "Send both basic parameter and frame data to Link 5?",
          "57600bps and 115200bps is supported from Velk I/F Module V3.0."}},
        {"all, 232 57600, new module",
         kOptionAll,
         kSlot,
         232,
         9,
         2,
         1,
         2,
         {"Send both basic parameter and frame data to Link 3?", done, done}},
        {"empty slot",
         kOptionBasicParameters,
         9,
         232,
         7,
         1,
         0,
         0,
         {"NAK occurred. Check Communication Channel and Slot Number."}},
    };
    ResetToDefaults(doc.document.working);
    for (const Case& c : cases) {
        shell.boxes.clear();
        port->sent.clear();
        doc.document.working.SetU16(doc::kChannel, static_cast<uint16_t>(c.channel));
        choices.currentChannel = c.channel;
        choices.requestedBaudCode = c.baud;
        // The channel starts at 0 and is filled in by the command, which takes the target by
        // reference; the check after the call relies on that.
        LinkTarget t{c.slot, 0, c.option};
        RunWriteCommand(link, doc, owner, t, choices.currentChannel, choices.requestedBaudCode);
        EXPECT_EQ(t.channel, c.channel) << c.what;
        const Trace tr = Classify(Requests());
        EXPECT_EQ(tr.versions, c.versions) << c.what;
        EXPECT_EQ(tr.stops, c.stops) << c.what;
        EXPECT_EQ(tr.blocks, c.blocks) << c.what;
        EXPECT_EQ(shell.Texts(), c.texts) << c.what;
    }
}

TEST_F(ReadWrite, WriteStopsTheDocumentsChannelAndLeavesItStopped) {
    ResetToDefaults(doc.document.working);
    doc.document.working.SetU16(doc::kChannel, kChannel422);
    // The target names 232 on purpose while the document says 422. The document's channel must
    // win, so 422 is stopped and 232 keeps running.
    LinkTarget t{kSlot, kChannel232, kOptionFrames};
    ASSERT_TRUE(
        RunWriteCommand(link, doc, owner, t, choices.currentChannel, choices.requestedBaudCode));
    EXPECT_FALSE(Module().rs422.running);
    EXPECT_TRUE(Module().rs232.running);
    // A document with its defaults has no frames, so the image is just the length 2 and the count
    // 0, both low byte first.
    EXPECT_EQ(Module().rs422.frameImage, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(shell.boxes.back().Caption(), "Transfer Frame Data");
    // Answering Cancel to the question sends nothing at all.
    port->sent.clear();
    // The question is answered from this list, and its refusal must come before the stop as well
    // as before the data.
    shell.answers = {Answer::Cancel};
    EXPECT_FALSE(
        RunWriteCommand(link, doc, owner, t, choices.currentChannel, choices.requestedBaudCode));
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(ReadWrite, WriteAllSendsNoFramesAfterFailedParameters) {
    ResetToDefaults(doc.document.working);
    doc.document.working.SetU16(doc::kChannel, kChannel232);
    // Hits the first block write, which carries the parameters. One block in total then shows that
    // it was not repeated and that no frames followed.
    plc.AddFault({sim::FaultKind::WrongChecksum, sim::RequestKind::BlockWrite, 1, 0});
    LinkTarget t{kSlot, 0, kOptionAll};
    // The failed parameters are the outcome of the whole write.
    EXPECT_EQ(
        RunWriteCommand(link, doc, owner, t, choices.currentChannel, choices.requestedBaudCode),
        Outcome::Failed(LinkResult::BadChecksum));
    EXPECT_EQ(Classify(Requests()).blocks, 1);
    EXPECT_EQ(shell.Texts().back(), "BCC is Invalid.");
}

TEST_F(ReadWrite, FrameWriteSendsNothingWhenTheBuildFails) {
    ResetToDefaults(doc.document.working);
    DefineFrame(doc.document.working, 3, "F", 1);
    // Eight bytes include the terminating zero. No frame has this name, so the image cannot be
    // built, and that has to come out before the first request.
    std::memcpy(doc.document.working.data() + Image::FrameOffset(3) + rec::kImmediateResponse,
                "MISSING", 8);
    EXPECT_FALSE(SendFrameData(link, doc, owner, {kSlot, kChannel232, kOptionFrames}));
    EXPECT_TRUE(port->sent.empty());
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Frame for immediate reponse frame is not defined.");
    // The caption counts frames from 1, so record 3 is the 4th.
    EXPECT_EQ(shell.boxes[0].Caption(), "Input Error:4th Frame");
}

TEST_F(ReadWrite, FrameWriteWithoutACreatableDwnShowsNoMemory) {
    ResetToDefaults(doc.document.working);
    // A folder path that runs through a file cannot hold frame.dwn.
    const std::string blocker = dir.File("blocker");
    { std::ofstream(blocker) << "x"; }
    // Both folders run through the file, so neither can take frame.dwn.
    doc.folders.programFolder = blocker + "/sub";
    doc.folders.userDataFolder = blocker + "/user";
    EXPECT_FALSE(SendFrameData(link, doc, owner, {kSlot, kChannel232, kOptionFrames}));
    EXPECT_TRUE(port->sent.empty());
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"No Memory."});
}

// Tries all codes from 0 to 10. On 232 the codes 9 and 10 call for the check, on 422 the codes 8
// and 10. This is why writing everything on 232 with code 9 has a second version query in the
// table above, and with code 8 only one.
TEST(WriteHighSpeed, AllDependsOnCurrentChannel) {
    for (int code = 0; code <= 10; ++code) {
        EXPECT_EQ(HighSpeedCheckForAll(kChannel232, code), code == 9 || code == 10) << code;
        EXPECT_EQ(HighSpeedCheckForAll(kChannel422, code), code == 8 || code == 10) << code;
    }
}

}  // namespace
}  // namespace velk::test
