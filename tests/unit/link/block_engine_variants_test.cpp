// TransmitBlocks and ReceiveReplyBlocks against the in-process simulated
// module: what they send, what they keep, and what they leave to the caller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/block_transfer.h"
#include "link/block_variants.h"
#include "link_fixture.h"
#include "online/module_command.h"

namespace velk::test {
namespace {

class Variants : public LinkFixture {
  protected:
    Variants() : LinkFixture(TwoModulePlc()) {}
};

// Counts up from start and wraps after 255, so a block that is moved, lost or repeated changes the
// comparison.
std::vector<uint8_t> Bytes(int n, int start = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(start + i);
    return v;
}

// A library of n bytes with its kind byte and description.
std::vector<uint8_t> Library(int n) {
    // The description takes offsets 22 to 33 and its closing zero offset 34, so n has to be at
    // least 35.
    std::vector<uint8_t> lib = Bytes(n, 1);
    const std::string text = "TEST LIBRARY";
    std::copy(text.begin(), text.end(), lib.begin() + 22);
    lib[22 + text.size()] = 0;
    return lib;
}

TEST_F(Variants, TransmitProgressWindowTotalsAndWhatTheModuleKeeps) {
    struct Case {
        int area;
        int count;
        bool withProgress;
        std::vector<std::string> percents;  // empty: no window at all
    };
    // The total is the byte count for every area, 11 included (SendBlocks counts 30 there).
    // Each library information block makes the next area-22 write the library.
    const Case cases[] = {
        {kModuleCommandArea, 36, false, {}},
        {kModuleReplyArea, 150, true, {"40", "80", "100"}},
        {kModuleCommandArea, 36, true, {"100"}},
        {kModuleReplyArea, 150, false, {}},
    };
    const auto info = ModuleCommandBlock::WriteLibraryInfo(7, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area << " " << c.count << " " << c.withProgress);
        // Cleared so that records[0] is the window of this round and an empty list means that none
        // was opened.
        shell.records.clear();
        // The command block is copied whole. The count sent is the 36 of the case, so the block
        // must hold at least that many bytes.
        const auto data = c.area == kModuleCommandArea
                              ? std::vector<uint8_t>(info.Data(), info.Data() + info.Size())
                              : Library(c.count);
        const Outcome o =
            TransmitBlocks(link, owner, kSlot, c.area, data.data(), c.count, c.withProgress);
        EXPECT_EQ(o, Outcome::Done());
        if (c.percents.empty()) {
            EXPECT_TRUE(shell.records.empty());
        } else {
            ASSERT_EQ(shell.records.size(), 1u);
            EXPECT_EQ(shell.records[0]->title, "Transmiting");
            EXPECT_EQ(shell.records[0]->status, "Transmiting Data......");
            // 150 bytes go out as 60, 60 and 30: 60 / 150 is 40 percent, 120 / 150 is 80, then
            // 100. The 36 bytes of a command fit one block and show 100 at once.
            EXPECT_EQ(shell.records[0]->percents, c.percents);
            EXPECT_TRUE(shell.records[0]->destroyed);
        }
    }
    ASSERT_TRUE(Module().flash.library.has_value());
    EXPECT_EQ(Module().flash.library->bytes, Library(150));
    // The 7 comes from the information block. Byte 17 of the library itself is 1 + 17 = 18, so the
    // two sources cannot be confused.
    EXPECT_EQ(Module().flash.library->kindByte, 7);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(Variants, TransmitOfNothingSendsNothingAndSucceeds) {
    // With a count of 0 the data pointer may be null. The result is success, but no request goes
    // out and no window opens.
    EXPECT_EQ(TransmitBlocks(link, owner, kSlot, kModuleReplyArea, nullptr, 0, true),
              Outcome::Done());
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(shell.records.empty());
    // A negative count is no request either, and no success.
    const uint8_t b = 0;
    EXPECT_FALSE(TransmitBlocks(link, owner, kSlot, kModuleReplyArea, &b, -1, true));
    EXPECT_TRUE(port->sent.empty());
}

TEST_F(Variants, TransmitCancelSendsTheOneByteFormAndDoesNotWait) {
    struct Case {
        int area;
        char sub;
    };
    for (const Case c : {Case{kAreaParams232, ')'}, Case{kAreaParams422, ')'},
                         Case{kAreaFrames232, '*'}, Case{kAreaOsHeader, '*'}}) {
        SCOPED_TRACE(c.area);
        port->sent.clear();
        shell.pumps = 0;
        shell.onPump = [&](int n) {
            if (n == 2)
                shell.PressCancel();
        };
        const auto data = Bytes(150);
        EXPECT_EQ(TransmitBlocks(link, owner, kSlot, c.area, data.data(), 150, true),
                  Outcome::Cancelled());
        const auto req = Requests();
        ASSERT_EQ(req.size(), 2u);
        EXPECT_EQ(req[0].substr(0, 2), "z2");
        // ')' or '*' in place of '2', then the second block's fields and data.
        EXPECT_EQ(req[1][1], c.sub);
        EXPECT_EQ(req[1].substr(2),
                  req[0].substr(2, 4) + "1101" + "3C" + sim::HexOf(data.data() + 60, 60));
        EXPECT_EQ(port->PendingChunks(), 1u) << "the cancel reply is not awaited";
        EXPECT_FALSE(link.transferRunning);
        port->ClosePort();
        port->OpenPort();
    }
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_FALSE(Module().flash.os.has_value());
}

TEST_F(Variants, TransmitLeavesFailuresToTheCaller) {
    plc.AddFault({sim::FaultKind::Nak, sim::RequestKind::BlockWrite, 1, 0x02});
    const auto data = Bytes(150);
    const Outcome o = TransmitBlocks(link, owner, kSlot, kModuleReplyArea, data.data(), 150, true);
    EXPECT_EQ(o, Outcome::Failed(LinkResult::NakReceived));
    EXPECT_TRUE(shell.boxes.empty());
    ASSERT_EQ(shell.records.size(), 1u);
    EXPECT_TRUE(shell.records[0]->destroyed);
    EXPECT_EQ(Requests().size(), 1u) << "stops at the first failed block";
    // The flag has to be cleared on failure too, otherwise later transfers would be refused as if
    // this one still ran.
    EXPECT_FALSE(link.transferRunning);
}

class ReplyVariants : public LinkFixture {
  protected:
    ReplyVariants() : LinkFixture(TwoModulePlc()) {}

    // Asks the module for its flash information (OS) and reads the answer.
    // The command goes in one block; the answer comes in blocks of readBlockSize.
    Outcome ReadOsInfo(uint8_t* buffer, int32_t capacity, ReplyLength& length,
                       int readBlockSize = 60) {
        const auto block = ModuleCommandBlock::ReadFlashInfo(FlashInfoKind::Os);
        // The block size belongs to the link and is shared by both directions. It is set to 60 for
        // the command and only then to the size for reading, so that small read blocks do not
        // split the command.
        link.linkBlockSize = 60;
        EXPECT_TRUE(TransmitBlocks(link, owner, kSlot, kModuleCommandArea, block.Data(),
                                   block.Size(), false));
        link.linkBlockSize = readBlockSize;
        return ReceiveReplyBlocks(link, owner, kSlot, kModuleReplyArea, buffer, capacity, &length);
    }
};

TEST_F(ReplyVariants, RunsUntilTheMoreFlagIsZeroAndDropsPastTheCapacity) {
    // "Velk I/F OS V3.1": 22 + 16 + 1 = 39 bytes of answer.
    struct Case {
        int blockSize;
        int32_t capacity;
        size_t reads;
        int32_t length;  // the first block's count
        int32_t stored;
    };
    // The answer of 39 bytes in blocks of 8 takes four full blocks and one of 7, so five reads.
    // With a capacity of 30 there are still five: the more flag ends the loop, and the surplus is
    // read and dropped.
    const Case cases[] = {
        {60, 100, 1, 39, 39},
        {8, 100, 5, 8, 39},
        {8, 30, 5, 8, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blockSize << " " << c.capacity);
        port->sent.clear();
        shell.records.clear();
        // Zeroed, which ends the text below even when the capacity cuts off its closing zero, and
        // makes stray bytes past the capacity visible.
        FlashInfoBuffer buffer{};
        ReplyLength length;
        EXPECT_EQ(ReadOsInfo(buffer.data(), c.capacity, length, c.blockSize), Outcome::Done());
        const auto req = Requests();
        // One request for the command plus the reads.
        ASSERT_EQ(req.size(), 1 + c.reads);
        EXPECT_EQ(req[1].substr(0, 2), "z4");
        // Length is the count of the first block, not the total: 8 for an answer of 39 bytes.
        // Stored is the number of bytes kept.
        EXPECT_EQ(length.length, c.length);
        EXPECT_EQ(length.stored, c.stored);
        const std::string text(reinterpret_cast<const char*>(buffer.data()) + 22);
        // A capacity of 30 leaves 30 - 22 = 8 characters, "Velk I/F". With 100 the limit of 78 is
        // past the end and the full 16 are compared.
        EXPECT_EQ(text.substr(0, 16),
                  std::string("Velk I/F OS V3.1").substr(0, static_cast<size_t>(c.capacity) - 22));
        for (size_t i = static_cast<size_t>(c.capacity); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0) << "nothing past the capacity, byte " << i;
        // The command goes out without progress, so the one window belongs to the read.
        ASSERT_EQ(shell.records.size(), 1u);
        EXPECT_EQ(shell.records[0]->title, "Receiving");
        EXPECT_EQ(shell.records[0]->status, "Receiving Data......");
    }
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(ReplyVariants, FailuresAndBrokenBlocksAreReturnedUnreported) {
    struct Case {
        sim::Fault fault;
        LinkResult result;
    };
    const Case cases[] = {
        {{sim::FaultKind::NoReply, sim::RequestKind::BlockRead, 1, 0}, LinkResult::NoResponse},
        {{sim::FaultKind::Nak, sim::RequestKind::BlockRead, 1, 0x02}, LinkResult::NakReceived},
        {{sim::FaultKind::BlockCount, sim::RequestKind::BlockRead, 1, 4},
         LinkResult::UnknownResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        // A fault left from the round before could otherwise strike again.
        plc.ClearFaults();
        plc.AddFault(c.fault);
        FlashInfoBuffer buffer{};
        // Starts with values that are not 0, so the 0 expected below proves that a failed read
        // resets the length.
        ReplyLength length{5, 5};
        EXPECT_EQ(ReadOsInfo(buffer.data(), kFlashInfoBufferSize, length),
                  Outcome::Failed(c.result));
        EXPECT_EQ(length.length, 0);
        EXPECT_TRUE(shell.boxes.empty());
        EXPECT_TRUE(shell.records.back()->destroyed);
        EXPECT_FALSE(link.transferRunning);
        port->ClosePort();
        port->OpenPort();
    }
}

TEST_F(ReplyVariants, CancelSendsTheCancelByteOfTheArea) {
    shell.onPump = [&](int n) {
        if (n == 3)  // the transmit pumps once, the first read once
            shell.PressCancel();
    };
    FlashInfoBuffer buffer{};
    ReplyLength length;
    // Blocks of 8, so there is a next one to cancel.
    EXPECT_EQ(ReadOsInfo(buffer.data(), kFlashInfoBufferSize, length, 8), Outcome::Cancelled());
    const auto req = Requests();
    // The command, the first read, and the cancel that takes the place of the second read.
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(req[2].substr(0, 2), "z*");
    // As with a cancelled send, the reply to the cancel is left waiting at the port.
    EXPECT_EQ(port->PendingChunks(), 1u);
    EXPECT_TRUE(shell.boxes.empty());
}

}  // namespace
}  // namespace velk::test
