// Writing a channel to a module of velk-plc-sim and reading it back, through
// the real CSerialPort on a pty.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "link/block_transfer.h"
#include "online/link_messages.h"
#include "online/read_write.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Runs whole transfers between an application state and a simulated module. FillDocument builds a
// known channel document, a Side joins an AppState to a serial port opened on the simulator's
// device, and the tests send or receive through it. The Sides of a test share the fixture's shell,
// clock, settings and folder, so message boxes and pump counts gather in one place and are cleared
// between steps. What the module holds lives in the simulator process, which is how one Side can
// read what another wrote.
constexpr int kSlot = 7;

// Writes straight into the image, past any FrameRecord copy. The segment is zeroed first, so
// shorter data leaves no old bytes behind it. The length of data is not checked, so callers must
// keep it within the segment, and size is cut to one byte: 120 fits, 256 would become 0.
void SetSegment(Image& image, int n, int k, SegmentType type, const std::string& data,
                uint16_t size) {
    uint8_t* s = image.data() + Image::FrameOffset(n) + rec::kSegments + kSegmentSize * k;
    std::memset(s, 0, kSegmentSize);
    s[rec::kSegType] = static_cast<uint8_t>(type);
    std::memcpy(s + rec::kSegData, data.data(), data.size());
    s[rec::kSegSize] = static_cast<uint8_t>(size);
}

// Works on a copy of record n and stores it back at the end. The end marker is appended before the
// copy, so {0x05} goes in as two bytes and an empty list as the marker alone. The copy stops at 8
// bytes, so a list of 8 or more would lose its marker; 7 is the longest that keeps it.
void DefineFrame(Image& image, int n, const std::string& name, uint16_t direction,
                 std::vector<uint8_t> header, std::vector<uint8_t> tail) {
    FrameRecord r = FrameRecord::From(image, n);
    r.SetName(name);
    r.SetDirection(direction);
    header.push_back(EndMarker);
    tail.push_back(EndMarker);
    std::memcpy(r.data() + rec::kHeader, header.data(), std::min<size_t>(8, header.size()));
    std::memcpy(r.data() + rec::kTail, tail.data(), std::min<size_t>(8, tail.size()));
    r.StoreTo(image, n);
}

// A channel document using every segment type, a block check and an
// immediate response (which may not name a frame with an ArrayNone segment).
void FillDocument(Image& w) {
    ResetToDefaults(w);
    w.SetU16(doc::kChannel, kChannel422);
    // Gives neighbouring bytes different values (1, 4, 7, ...), so a block that lands shifted
    // shows up in the later memcmp, which starts at the same offset 2.
    for (int i = 0; i < doc::kBasicParamsSize; ++i)
        w.SetU8(2 + i, static_cast<uint8_t>(3 * i + 1));
    DefineFrame(w, 0, "ASK", 1, {0x05}, {0x04});
    SetSegment(w, 0, 0, SegmentType::ConstAscii, "RSS01", 5);
    SetSegment(w, 0, 1, SegmentType::ConstHex, "\x30\x31\xAA", 3);
    // Record 1 is skipped on purpose: frames stand at 0, 2, 40 and 63, so the round trip also
    // shows that gaps close up on reading.
    DefineFrame(w, 2, "ANSWER", 2, {0x06, 'A'}, {BccMarker, 0x03});
    SetSegment(w, 2, 0, SegmentType::ConstAscii, "OK", 2);
    SetSegment(w, 2, 3, SegmentType::ArrayConvert, "RD1", 16);
    SetSegment(w, 2, 7, SegmentType::ArrayConvert, "RD2", 120);
    uint8_t* bcc = w.data() + Image::FrameOffset(2) + rec::kBcc;
    bcc[0] = 4;  // an XOR rule
    bcc[3] = 2;
    DefineFrame(w, 40, "PUSH", 1, {0x02}, {0x0D, 0x0A});
    for (int k = 0; k < kSegmentCount; ++k)
        SetSegment(w, 40, k, k % 2 ? SegmentType::ArrayNone : SegmentType::ConstAscii,
                   "S" + std::to_string(k), 2);
    // Seven bytes are the six letters and the closing zero. ANSWER qualifies as a response because
    // its array segments are ArrayConvert; PUSH has ArrayNone ones.
    std::memcpy(w.data() + Image::FrameOffset(0) + rec::kImmediateResponse, "ANSWER", 7);
    DefineFrame(w, 63, "LASTFRAME123456", 2, {}, {});
}

class TransferE2E : public ::testing::Test {
  protected:
    struct Side {
        Side(TransferE2E& t, const std::string& device) : app(t.shell, t.clock, t.settings) {
            auto p = std::make_unique<CSerialPort>(&t.settings);
            p->SetDevicePath(device);
            // The raw pointer is taken before the move, which empties p. The link's port owns the
            // object from then on, so this pointer holds only as long as app keeps that port.
            port = p.get();
            app.link.port.SetCurrentPort(std::move(p));
            app.document.folders.programFolder = t.dir.path().string();
        }
        AppState app;
        CSerialPort* port;
    };

    void SetUp() override {
        sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--fast", "--slot", std::to_string(kSlot) + "=V3.1"});
        // A fatal failure here keeps the test body from running against an empty device path.
        ASSERT_FALSE(sim->Path().empty()) << "velk-plc-sim did not start";
    }

    RecordingShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    // Its address serves as a non-null window handle; the value is not used.
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;
};

TEST_F(TransferE2E, WrittenChannelReadsBackIntoANewDocument) {
    std::vector<uint8_t> sentImage;
    Image sentWorking;
    {
        Side writer(*this, sim->Path());
        ASSERT_EQ(writer.port->OpenPort(), 1);
        FillDocument(writer.app.document.document.working);
        writer.app.choices.currentChannel = kChannel422;
        writer.app.choices.requestedBaudCode = 7;
        // Starts on channel 232 while the current choice is 422, so the check after the command
        // shows that the write put the chosen channel into the target.
        LinkTarget t{kSlot, kChannel232, kOptionAll};
        ASSERT_TRUE(RunWriteCommand(writer.app.link, writer.app.document, owner, t,
                                    writer.app.choices.currentChannel,
                                    writer.app.choices.requestedBaudCode));
        EXPECT_EQ(t.channel, kChannel422);
        // Copied after the command, so the comparison covers the document as the write left it,
        // and outside the block's scope, since writer is gone by the time of the read.
        sentWorking = writer.app.document.document.working;
        sentImage = DownloadImageBytes(sentWorking);
        writer.port->ClosePort();
    }
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Send both basic parameter and frame data to Link 7?",
                                        "Completed.", "Completed."}));
    ASSERT_GT(sentImage.size(), 60u * 3) << "several blocks";

    shell.boxes.clear();
    Side reader(*this, sim->Path());
    ASSERT_EQ(reader.port->OpenPort(), 1);
    Image& w = reader.app.document.document.working;
    ResetToDefaults(w);
    // Set to the other channel than the one read, so finding 422 afterwards proves that the read
    // stored it.
    w.SetU16(doc::kChannel, kChannel232);
    ASSERT_TRUE(RunReadCommand(reader.app.link, reader.app.document, owner,
                               {kSlot, kChannel422, kOptionAll}));
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read basic parameters and frame data in link7 into file?",
                                        "Completed.", "Completed."}));
    EXPECT_EQ(w.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(0, std::memcmp(w.data() + 2, sentWorking.data() + 2, doc::kBasicParamsSize));
    EXPECT_EQ(w.U16(doc::kFrameCountField), 4);
    // The frames now stand in records 0 to 3, in their old order.
    const char* names[] = {"ASK", "ANSWER", "PUSH", "LASTFRAME123456"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FrameRecord::From(w, i).Name(), names[i]);
    ComputeImageLinks(w);
    // Equal bytes although the records moved from 0, 2, 40, 63 to 0 to 3: the download image does
    // not depend on where a frame stands.
    EXPECT_EQ(DownloadImageBytes(w), sentImage);
}

TEST_F(TransferE2E, CancelFromTheProgressWindowStopsTheTransfer) {
    Side side(*this, sim->Path());
    ASSERT_EQ(side.port->OpenPort(), 1);
    FillDocument(side.app.document.document.working);
    // Cancel pressed while the second block's reply is awaited: it takes
    // effect when the third block is built.
    shell.onPump = [&](int n) {
        if (n == 3 && shell.lastProgress)
            shell.lastProgress->PressCancel();
    };
    // Called below the command level, so no question is asked first; the empty box list then shows
    // that a cancel raises no message either.
    EXPECT_FALSE(SendFrameData(side.app.link, side.app.document, owner,
                               {kSlot, kChannel422, kOptionFrames}));
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(shell.pumps, 3);
    shell.onPump = nullptr;

    // The module kept nothing: a read on the same open port (the cancel's
    // reply still on its way or waiting) gives the empty image.
    ASSERT_TRUE(ReceiveFrameData(side.app.link, side.app.document, owner,
                                 {kSlot, kChannel422, kOptionFrames}));
    EXPECT_EQ(side.app.document.document.working.U16(doc::kFrameCountField), 0);
    EXPECT_EQ(side.app.document.document.working.U16(doc::kImageLength), 2);
}

TEST_F(TransferE2E, ImageLargerThanTheDocumentIsRefused) {
    // The new simulator starts before the assignment ends the one from SetUp, so the path must be
    // asked for again afterwards.
    sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--fast", "--slot", std::to_string(kSlot) + "=V3.1", "--fault", "oversized-image"});
    ASSERT_FALSE(sim->Path().empty());
    Side side(*this, sim->Path());
    ASSERT_EQ(side.port->OpenPort(), 1);
    FillDocument(side.app.document.document.working);
    const Image before = side.app.document.document.working;
    EXPECT_FALSE(ReceiveFrameData(side.app.link, side.app.document, owner,
                                  {kSlot, kChannel232, kOptionFrames}));
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{link_text::kImageOverflow});
    // A refused image must leave no part of itself behind, hence the comparison of the whole
    // document with the copy taken before.
    EXPECT_TRUE(side.app.document.document.working == before);
    // The fault was for one transfer: the next read gives the module's empty image.
    shell.boxes.clear();
    EXPECT_TRUE(ReceiveFrameData(side.app.link, side.app.document, owner,
                                 {kSlot, kChannel232, kOptionFrames}));
    EXPECT_EQ(side.app.document.document.working.U16(doc::kFrameCountField), 0);
}

}  // namespace
}  // namespace velk::test
