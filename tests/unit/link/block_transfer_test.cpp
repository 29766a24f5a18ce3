#include "link/block_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "codec/hex_text.h"
#include "link/transaction.h"
#include "link_fixture.h"
#include "online/link_messages.h"

namespace velk::test {
namespace {

class Blocks : public LinkFixture {
  protected:
    Blocks() : LinkFixture(TwoModulePlc()) {}
};

// Counts up from start and wraps after 255, so bytes in the wrong order or place show in a
// comparison.
std::vector<uint8_t> Bytes(int n, int start = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(start + i);
    return v;
}

// The write request: 'z' '2' slot area more seq len data.
struct WriteFields {
    std::string more, sequence, length;
};
// The offsets hold for the normal write request, whose code is the two characters "z2". The cancel
// form of a send has a code of three, which shifts its fields by one, so it must not be passed
// here.
WriteFields FieldsOf(const std::string& r) {
    return {r.substr(6, 2), r.substr(8, 2), r.substr(10, 2)};
}

TEST(BlockRequests, WriteLayoutAndChecksum) {
    PacketBuffer b;
    const uint8_t data[2] = {0x0A, 0xFF};
    BuildBlockWriteRequest(b, 10, kAreaFrames422, false, 99, data, 2, false);
    // Leaves out the start character in front and the last three behind, two of checksum and the
    // end character: four in all.
    const std::string text(reinterpret_cast<const char*>(b.Data()) + 1, b.GetLength() - 4);
    // Slot 10 is 0A, the area 44, no more blocks 00, sequence 99 is 63, two bytes of data 02.
    // Numbers travel as two hex digits.
    EXPECT_EQ(text, "z20A440063020AFF");
    EXPECT_EQ(b[0], kStx);
    EXPECT_EQ(b[b.GetLength() - 1], kEtx);
    // The sum covers the start character up to the last data character, but neither itself nor the
    // end character. Its two hex characters come back in one word, the first in the high byte.
    const uint16_t sum = ByteToHex(LinkChecksum(b.Data(), b.GetLength() - 3));
    EXPECT_EQ(b[b.GetLength() - 3], sum >> 8);
    EXPECT_EQ(b[b.GetLength() - 2], sum & 0xFF);
}

TEST(BlockRequests, AreasOutsideTheTableCarryNoAreaCharacters) {
    PacketBuffer b;
    const uint8_t data[1] = {1};
    BuildBlockWriteRequest(b, 1, 55, true, 0, data, 1, false);
    // After z2 and slot 01 comes 11, which is the more flag and not an area; then sequence 00,
    // length 01 and the data byte 01. The request is two characters shorter than usual.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()) + 1, b.GetLength() - 4),
              "z201110001"
              "01");
}

TEST(BlockRequests, ReadLayoutAndCancelForms) {
    struct Case {
        int area;
        bool cancel;
        const char* text;
    };
    // Slot 3, area, sequence 5 and length 60 as 3C. A cancel changes just the 4, to ')' for
    // parameters or '*' for frames, so a read request keeps its length, unlike the cancel form of
    // a send.
    const Case cases[] = {
        {kAreaParams232, false, "z40311053C"}, {kAreaParams232, true, "z)0311053C"},
        {kAreaFrames232, true, "z*0322053C"},  {kAreaParams422, true, "z)0333053C"},
        {kAreaFrames422, true, "z*0344053C"},  {kAreaFrames422, false, "z40344053C"},
    };
    for (const Case& c : cases) {
        PacketBuffer b;
        BuildBlockReadRequest(b, 3, c.area, 5, 60, c.cancel);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()) + 1, b.GetLength() - 4),
                  c.text)
            << c.area << " cancel " << c.cancel;
    }
}

TEST_F(Blocks, BlockBoundaries) {
    struct Case {
        int count;
        std::vector<WriteFields> blocks;
    };
    const Case cases[] = {
        {1, {{"00", "00", "01"}}},
        {60, {{"00", "00", "3C"}}},
        {61, {{"11", "00", "3C"}, {"00", "01", "01"}}},
        {120, {{"11", "00", "3C"}, {"00", "01", "3C"}}},
        {121, {{"11", "00", "3C"}, {"11", "01", "3C"}, {"00", "02", "01"}}},
    };
    for (const Case& c : cases) {
        port->sent.clear();
        const auto data = Bytes(c.count);
        ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaFrames232, data.data(), c.count))
            << c.count;
        const auto req = Requests();
        ASSERT_EQ(req.size(), c.blocks.size()) << c.count;
        for (size_t i = 0; i < req.size(); ++i) {
            const auto f = FieldsOf(req[i]);
            EXPECT_EQ(f.more, c.blocks[i].more) << c.count << " block " << i;
            EXPECT_EQ(f.sequence, c.blocks[i].sequence) << c.count << " block " << i;
            EXPECT_EQ(f.length, c.blocks[i].length) << c.count << " block " << i;
            EXPECT_EQ(req[i].size(), 12u + 2 * std::stoul(c.blocks[i].length, nullptr, 16));
        }
        // The module got exactly the bytes, in order.
        EXPECT_EQ(Module().rs232.frameImage, data) << c.count;
    }
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Blocks, SequenceWrapsAfter99AndPumpsBeforeEveryBlock) {
    // One block more than the hundred sequence numbers from 0 to 99, so the last block is the
    // first to use a number again.
    const int count = 101 * 60;
    const auto data = Bytes(count);
    ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaFrames422, data.data(), count));
    const auto req = Requests();
    ASSERT_EQ(req.size(), 101u);
    EXPECT_EQ(FieldsOf(req[99]).sequence, "63");
    EXPECT_EQ(FieldsOf(req[100]).sequence, "00");
    EXPECT_EQ(FieldsOf(req[100]).more, "00");
    // One pump for each block is what gives the user a chance to cancel between any two.
    EXPECT_EQ(shell.pumps, 101);
    EXPECT_EQ(Module().rs422.frameImage, data);

    const auto& p = *shell.records.at(0);
    EXPECT_EQ(p.title, "Sending");
    EXPECT_EQ(p.status, "Sending Data......");
    ASSERT_EQ(p.percents.size(), 101u);
    EXPECT_EQ(p.percents[0], "0");  // 60 / 6060 truncated
    // After 50 blocks 3000 / 6060 is 49.5 percent; the fraction is dropped, not rounded.
    EXPECT_EQ(p.percents[49], "49");
    EXPECT_EQ(p.percents.back(), "100");
    EXPECT_TRUE(p.destroyed);
}

TEST_F(Blocks, BasicParametersShowFullAfterTheOneBlock) {
    const auto params = Bytes(30, 0x40);
    ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaParams232, params.data(), 30));
    // All 30 bytes fit one block, so the window goes straight to 100.
    EXPECT_EQ(shell.records.at(0)->percents, std::vector<std::string>{"100"});
    EXPECT_TRUE(std::equal(params.begin(), params.end(), Module().rs232.basicParameters.begin()));
}

TEST_F(Blocks, CancelDuringSendSendsTheCancelFormOfTheNextBlockAndDoesNotWait) {
    struct Case {
        int area;
        const char* sub;
    };
    const Case cases[] = {{kAreaParams232, "z41"},
                          {kAreaFrames232, "z42"},
                          {kAreaParams422, "z41"},
                          {kAreaFrames422, "z42"},
                          {kAreaOsHeader, "z42"}};
    for (const Case& c : cases) {
        port->sent.clear();
        // The handler counts pumps, so the count starts over for each area; the second pump is the
        // one before block two.
        shell.pumps = 0;
        shell.onPump = [&](int n) {
            if (n == 2)
                shell.PressCancel();
        };
        const auto data = Bytes(150);
        EXPECT_FALSE(SendBlocks(link, owner, kSlot, c.area, data.data(), 150)) << c.area;
        const auto req = Requests();
        ASSERT_EQ(req.size(), 2u) << c.area;
        EXPECT_EQ(req[1].substr(0, 3), c.sub) << c.area;
        // Cancel form: the second block's fields and data, one character longer.
        EXPECT_EQ(req[1].substr(3),
                  req[0].substr(2, 4) + "1101" + "3C" + sim::HexOf(data.data() + 60, 60))
            << c.area;
        EXPECT_EQ(port->PendingChunks(), 1u) << "the cancel reply is not awaited";
        EXPECT_EQ(link.linkBuffer.GetLength(), 0);
        EXPECT_FALSE(link.transferRunning);
        // Drops the unread cancel reply, which would otherwise add to the count of the next area.
        port->ClosePort();
        port->OpenPort();
    }
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(Module().rs232.frameImage.empty()) << "a cancelled write is not kept";
}

TEST_F(Blocks, TheUnawaitedCancelReplyIsNotTakenForTheNextReply) {
    shell.onPump = [&](int n) {
        if (n == 2)
            shell.PressCancel();
    };
    const auto data = Bytes(150);
    EXPECT_FALSE(SendBlocks(link, owner, kSlot, kAreaFrames232, data.data(), 150));
    // The port stays open here, with the reply to the cancel still in it; this is the state the
    // following read has to cope with.
    ASSERT_EQ(port->PendingChunks(), 1u);
    // Without a handler nothing can cancel the read that follows.
    shell.onPump = nullptr;

    // Next on the same open port: a read whose reply must be its own.
    const auto params = Bytes(30, 0x21);
    std::copy(params.begin(), params.end(), Module().rs232.basicParameters.begin());
    std::vector<uint8_t> got;
    ASSERT_TRUE(
        ReceiveBlocks(link, owner, kSlot, kAreaParams232,
                      [&](const uint8_t* image, int32_t) { got.assign(image, image + 30); }));
    // If the late reply were taken for the answer to the read, these bytes would not match.
    EXPECT_EQ(got, params);
    EXPECT_EQ(port->PendingChunks(), 0u);
    // The count of replies still owed is settled once the late one has been passed over.
    EXPECT_EQ(link.unawaitedReplies, 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Blocks, CancelDuringReceiveSendsTheCancelByte) {
    for (auto* ch : {&Module().rs232, &Module().rs422}) {
        ch->frameImage = Bytes(200);
        // The length word has its low byte first and does not count itself: 198 for 200 bytes.
        ch->frameImage[0] = 198;
        ch->frameImage[1] = 0;
    }
    struct Case {
        int area;
        char sub;
        int cancelAtPump;  // parameters come in one block: cancel before it
        size_t requests;
    };
    // A cancel at pump 1 makes the very first request a cancel. At pump 3 two normal reads go out
    // before it, so the request count equals the pump number.
    for (const Case& c : {Case{kAreaParams232, ')', 1, 1}, Case{kAreaFrames232, '*', 3, 3},
                          Case{kAreaParams422, ')', 1, 1}, Case{kAreaFrames422, '*', 2, 2}}) {
        port->sent.clear();
        shell.onPump = [&](int n) {
            if (n == c.cancelAtPump)
                shell.PressCancel();
        };
        shell.pumps = 0;
        bool stored = false;
        EXPECT_FALSE(ReceiveBlocks(link, owner, kSlot, c.area,
                                   [&](const uint8_t*, int32_t) { stored = true; }));
        // Blocks that had already arrived are thrown away: the caller's function is not run for a
        // part of an image.
        EXPECT_FALSE(stored);
        const auto req = Requests();
        ASSERT_EQ(req.size(), c.requests) << c.area;
        EXPECT_EQ(req.back()[1], c.sub) << c.area;
        // Two characters each for code, slot, area, sequence and length; the cancel adds none.
        EXPECT_EQ(req.back().size(), 10u);
        port->ClosePort();
        port->OpenPort();
    }
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Blocks, RoundTripOfParametersAndFrames) {
    const auto params = Bytes(30, 7);
    ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaParams422, params.data(), 30));
    std::vector<uint8_t> got;
    int32_t received = 0;
    ASSERT_TRUE(
        ReceiveBlocks(link, owner, kSlot, kAreaParams422, [&](const uint8_t* image, int32_t n) {
            // Copies the whole buffer and not just the received bytes, so that the rest can be
            // checked for zeros below.
            got.assign(image, image + kImageSize);
            received = n;
        }));
    EXPECT_EQ(received, 30);
    EXPECT_TRUE(std::equal(params.begin(), params.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 30, got.end(), [](uint8_t b) { return b == 0; }));

    auto image = Bytes(300);
    // 298 is 0x012A, so the image starts with 2A 01, low byte first. With the two bytes of the
    // word itself that makes 300.
    image[0] = 298 & 0xFF;
    image[1] = 298 >> 8;
    ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaFrames232, image.data(), 300));
    port->sent.clear();
    ASSERT_TRUE(ReceiveBlocks(link, owner, kSlot, kAreaFrames232,
                              [&](const uint8_t* img, int32_t n) { got.assign(img, img + n); }));
    EXPECT_EQ(got, image);
    const auto req = Requests();
    // 300 is exactly 5 * 60. The read ends by the announced length and does not ask for a sixth,
    // empty block.
    ASSERT_EQ(req.size(), 5u);
    for (size_t i = 0; i < req.size(); ++i) {
        // Takes the lowest byte of the index as the sequence, 00 to 04, which relies on a
        // little-endian machine. The length asked for is 3C in all five.
        EXPECT_EQ(req[i], "z40322" + sim::HexOf(reinterpret_cast<const uint8_t*>(&i), 1) + "3C");
    }
    const auto& p = *shell.records.back();
    EXPECT_EQ(p.title, "Receiving");
    EXPECT_EQ(p.status, "Receiving Data......");
    EXPECT_EQ(p.percents, (std::vector<std::string>{"20", "40", "60", "80", "100"}));
}

// The progress window is drawn while a request is on the line: a send shows
// a block's percent after sending it, a read after sending the next request
// (the last one after its reply), never between a reply and the next request.
TEST_F(Blocks, PercentsAreShownWhileARequestIsOnTheLine) {
    auto image = Bytes(300);
    image[0] = 298 & 0xFF;
    image[1] = 298 >> 8;
    port->sent.clear();
    ASSERT_TRUE(SendBlocks(link, owner, kSlot, kAreaFrames232, image.data(), 300));
    EXPECT_EQ(shell.records.back()->requestsAtPercent, (std::vector<size_t>{1, 2, 3, 4, 5}));
    port->sent.clear();
    ASSERT_TRUE(ReceiveBlocks(link, owner, kSlot, kAreaFrames232, [](const uint8_t*, int32_t) {}));
    const ProgressRecord& read = *shell.records.back();
    EXPECT_EQ(read.percents, (std::vector<std::string>{"20", "40", "60", "80", "100"}));
    EXPECT_EQ(read.requestsAtPercent, (std::vector<size_t>{2, 3, 4, 5, 5}));
}

TEST_F(Blocks, FrameImageIsReadWholeIncludingTheTwoBytesAfterItsLengthWordsCount) {
    // Length word 120: the image is 122 bytes, its last two the end of the last
    // frame's immediate-response name.
    auto image = Bytes(122);
    image[0] = 120;
    image[1] = 0;
    Module().rs422.frameImage = image;
    int32_t received = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReceiveBlocks(link, owner, kSlot, kAreaFrames422, [&](const uint8_t* p, int32_t n) {
        received = n;
        got.assign(p, p + kImageSize);
    }));
    // 122 bytes need 60 + 60 + 2. Stopping at the 120 of the length word would make two requests
    // and lose the last two bytes.
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(received, 122);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), got.begin()));
    EXPECT_EQ(got[122], 0) << "nothing past the image";
    EXPECT_EQ(shell.records.at(0)->percents.back(), "100");
}

TEST_F(Blocks, FrameImageAnnouncingZeroEndsAfterTheFirstBlock) {
    Module().rs232.frameImage = {0, 0, 0, 0};
    // Starts at -1, so a function that was never called differs from one called with 0 bytes.
    int32_t received = -1;
    ASSERT_TRUE(ReceiveBlocks(link, owner, kSlot, kAreaFrames232,
                              [&](const uint8_t*, int32_t n) { received = n; }));
    // The block is kept as it came, all 4 bytes, although a length word of 0 announces no more
    // than 2.
    EXPECT_EQ(received, 4);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(shell.records.at(0)->percents, std::vector<std::string>{"100"});

    // The image of no frames (length word 2, four bytes) is complete, not at 200 %.
    Module().rs232.frameImage = {2, 0, 0, 0};
    ASSERT_TRUE(ReceiveBlocks(link, owner, kSlot, kAreaFrames232,
                              [&](const uint8_t*, int32_t n) { received = n; }));
    EXPECT_EQ(received, 4);
    EXPECT_EQ(shell.records.at(1)->percents, std::vector<std::string>{"100"});
}

TEST_F(Blocks, ImageLongerThanTheDocumentIsRefusedWithoutWritingPastIt) {
    // The length word counts the bytes after itself; the image holds kImageSize
    // bytes, which take 402 blocks of 60.
    const size_t requestsForWhole = (kImageSize + 59) / 60;
    struct Case {
        const char* what;
        int lengthWord;
        int carried;  // bytes the module sends in all
        bool ok;
        size_t requests;
    } cases[] = {
        {"0xFFFF is refused at the first block", 0xFFFF, kImageSize + 600, false, 1},
        {"one byte too many is refused at the first block", kImageSize - 1, kImageSize + 1, false,
         1},
        {"exactly the image is read whole", kImageSize - 2, kImageSize, true, requestsForWhole},
        {"a last block past the image is refused", kImageSize - 2, kImageSize + 100, false,
         requestsForWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = Bytes(c.carried);
        image[0] = static_cast<uint8_t>(c.lengthWord & 0xFF);
        image[1] = static_cast<uint8_t>(c.lengthWord >> 8);
        Module().rs232.frameImage = image;
        shell.boxes.clear();
        shell.records.clear();
        const size_t before = Requests().size();
        int32_t stored = -1;
        const Outcome outcome = ReceiveBlocks(link, owner, kSlot, kAreaFrames232,
                                              [&](const uint8_t*, int32_t n) { stored = n; });
        EXPECT_EQ(outcome.Succeeded(), c.ok);
        EXPECT_EQ(Requests().size() - before, c.requests);
        if (c.ok) {
            EXPECT_EQ(stored, kImageSize);
            EXPECT_TRUE(shell.boxes.empty());
        } else {
            EXPECT_EQ(stored, -1);
            EXPECT_EQ(outcome, Outcome::Failed(LinkFault::ImageOverflow));
            EXPECT_TRUE(shell.boxes.empty()) << "the caller says it";
        }
        EXPECT_TRUE(shell.records.at(0)->destroyed);
        EXPECT_FALSE(link.transferRunning);
    }
}

TEST_F(Blocks, BlockAnnouncingMoreThanItCarriesFails) {
    Module().rs232.basicParameters.fill(0x11);
    plc.AddFault({sim::FaultKind::BlockCount, sim::RequestKind::BlockRead, 1, 5});
    bool stored = false;
    EXPECT_EQ(ReceiveBlocks(link, owner, kSlot, kAreaParams232,
                            [&](const uint8_t*, int32_t) { stored = true; }),
              Outcome::Failed(LinkFault::BlockInvalid));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Blocks, BrokenOffTransfersEndWithTheLinkResult) {
    plc.AddFault({sim::FaultKind::BreakOff, sim::RequestKind::BlockWrite, 1, 2});
    const auto data = Bytes(300);
    const Outcome sent = SendBlocks(link, owner, kSlot, kAreaFrames232, data.data(), 300);
    EXPECT_EQ(sent, Outcome::Failed(LinkResult::NoResponse));
    EXPECT_EQ(sent.step, LinkStep::SendBlocks);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(shell.records.at(0)->destroyed);

    port->sent.clear();
    Module().rs232.frameImage = data;
    Module().rs232.frameImage[0] = 298 & 0xFF;
    Module().rs232.frameImage[1] = 298 >> 8;
    plc.AddFault({sim::FaultKind::BreakOff, sim::RequestKind::BlockRead, 1, 1});
    bool stored = false;
    const Outcome received = ReceiveBlocks(link, owner, kSlot, kAreaFrames232,
                                           [&](const uint8_t*, int32_t) { stored = true; });
    EXPECT_EQ(received, Outcome::Failed(LinkResult::NoResponse));
    EXPECT_EQ(received.step, LinkStep::ReceiveBlocks);
    EXPECT_FALSE(stored);
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Blocks, NakFromAnEmptySlotIsTheResultTheCallerShowsOnce) {
    const auto data = Bytes(10);
    const Outcome o = SendBlocks(link, owner, 9, kAreaFrames232, data.data(), 10);
    EXPECT_EQ(o, Outcome::Failed(LinkResult::NakReceived));
    EXPECT_TRUE(shell.boxes.empty());
    ShowTransferFailure(link, owner, o);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{
                                 "NAK occurred. Check Communication Channel and Slot Number."});
}

TEST_F(Blocks, ASecondTransferCannotStartWhileOneRuns) {
    const auto data = Bytes(200);
    std::vector<Outcome> inner;
    size_t sentBefore = 0;
    shell.onPump = [&](int n) {
        if (n != 2)
            return;
        sentBefore = port->sent.size();
        inner = {SendBlocks(link, owner, kSlot, kAreaFrames422, data.data(), 10),
                 ReceiveBlocks(link, owner, kSlot, kAreaParams232, nullptr)};
        EXPECT_EQ(port->sent.size(), sentBefore);
    };
    EXPECT_TRUE(SendBlocks(link, owner, kSlot, kAreaFrames232, data.data(), 200));
    const Outcome refused = Outcome::Failed(LinkFault::TransferRunning);
    EXPECT_EQ(inner, (std::vector<Outcome>{refused, refused}));
    EXPECT_EQ(shell.beeps, 0);
    ShowTransferFailure(link, owner, inner[0]);
    EXPECT_EQ(shell.beeps, 1) << "the caller's beep";
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(shell.records.size(), 1u);
    EXPECT_EQ(Module().rs232.frameImage, data);
    EXPECT_TRUE(Module().rs422.frameImage.empty());
    EXPECT_FALSE(link.transferRunning);
}

TEST_F(Blocks, NothingToSendStartsNothing) {
    const uint8_t one = 1;
    EXPECT_EQ(SendBlocks(link, owner, kSlot, kAreaFrames232, &one, 0),
              Outcome::Failed(LinkFault::NothingToMove));
    EXPECT_EQ(SendBlocks(link, owner, kSlot, kAreaFrames232, nullptr, 5),
              Outcome::Failed(LinkFault::NothingToMove));
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(shell.records.empty());
    EXPECT_TRUE(shell.boxes.empty());
}

}  // namespace
}  // namespace velk::test
