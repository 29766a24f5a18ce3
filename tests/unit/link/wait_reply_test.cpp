/*
 * Runs one request and reply exchange at a time, against a simulated PLC or a port written for the
 * test, and checks the result, the data length, the link buffer and the fake time spent. Faults
 * are queued on the simulator before the request is sent and shape the reply to it. The link
 * buffer holds the request first and is overwritten when a reply is handed over, so its content
 * tells how far the wait got. A reply is complete when a chunk ends with EOT; with no such chunk
 * the wait runs to its limit of 4000 ms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "link/transaction.h"
#include "link_fixture.h"
#include "res/menu.h"
#include "res/string_table.h"

namespace velk::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::RequestKind;

class WaitReplyTest : public LinkFixture {
  protected:
    // The order matters: the request is built in the same buffer that receives the reply, so it
    // has to be built anew for each exchange.
    LinkResult PlcTypeExchange(int32_t& dataLength) {
        BuildRequest(link, "j");
        SendRequest(link);
        return WaitReply(link, owner, dataLength);
    }
    // Looks through the recorded menu changes for one that enables the port item of the owner
    // window. The record grows until it is cleared, so a loop over cases must clear it before each
    // exchange.
    bool PortItemReenabled() const {
        for (const auto& m : shell.menuChanges)
            if (m.window == owner && m.command == res::cmd::kPort && m.enabled)
                return true;
        return false;
    }
};

struct FaultCase {
    const char* name;
    std::optional<Fault> fault;
    LinkResult expected;
    bool replyInLinkBuffer;  // else the request is still there
};

TEST_F(WaitReplyTest, EachFaultGivesItsResult) {
    // Where the stray bytes stand decides the result. Garbage before the reply still leaves EOT as
    // the last byte, so the reply is taken and fails its checksum; bytes after the EOT hide it, so
    // the wait times out. A delay of 3900 ms is inside the limit of 4000. A checksum that also
    // counts the ACK is accepted.
    const FaultCase cases[] = {
        {"no fault", std::nullopt, LinkResult::Success, true},
        {"no reply", Fault{FaultKind::NoReply}, LinkResult::NoResponse, false},
        {"byte by byte", Fault{FaultKind::Split, RequestKind::Any, 1, 1}, LinkResult::Success,
         true},
        {"chunks of 3", Fault{FaultKind::Split, RequestKind::Any, 1, 3}, LinkResult::Success, true},
        {"chunk beginning with 0x00", Fault{FaultKind::ZeroChunk}, LinkResult::Success, true},
        {"garbage before", Fault{FaultKind::GarbageBefore}, LinkResult::BadChecksum, true},
        {"bytes after the EOT", Fault{FaultKind::BytesAfterEot}, LinkResult::NoResponse, false},
        {"wrong checksum", Fault{FaultKind::WrongChecksum}, LinkResult::BadChecksum, true},
        {"checksum over the ACK", Fault{FaultKind::ChecksumWithAck}, LinkResult::Success, true},
        {"wrong echo", Fault{FaultKind::WrongEcho}, LinkResult::WrongCommand, true},
        {"NAK", Fault{FaultKind::Nak, RequestKind::Any, 1, 0x4B}, LinkResult::NakReceived, true},
        {"slower than the time-out", Fault{FaultKind::Slow}, LinkResult::NoResponse, false},
        {"slow but in time", Fault{FaultKind::Slow, RequestKind::Any, 1, 3900}, LinkResult::Success,
         true},
        {"more than 256 bytes before the EOT", Fault{FaultKind::Overlong}, LinkResult::NoEot,
         false},
    };
    for (const FaultCase& c : cases) {
        plc.ClearFaults();
        if (c.fault)
            plc.AddFault(*c.fault);
        port->ClosePort();  // drops anything a late reply left behind
        port->OpenPort();
        shell.menuChanges.clear();
        const int64_t start = clock.NowMs();
        int32_t dataLength = -1;
        LinkResult r = PlcTypeExchange(dataLength);
        EXPECT_EQ(r, c.expected) << c.name;
        // The PLC-type reply is 9 bytes long, 5 of them framing, which leaves 4 of data; a failed
        // exchange must set the length to 0.
        EXPECT_EQ(dataLength, r == LinkResult::Success ? 4 : 0) << c.name;
        if (c.replyInLinkBuffer) {
            // Compared with STX rather than ACK because a refused reply may begin with NAK or
            // garbage; what matters is that the request is gone.
            EXPECT_NE(link.linkBuffer[0], 0x02) << c.name;
        } else {
            EXPECT_EQ(LinkText(), Framed("j")) << c.name;
        }
        EXPECT_EQ(PortItemReenabled(), r == LinkResult::NoResponse) << c.name;
        EXPECT_EQ(link.lastReplyMissing, r == LinkResult::NoResponse) << c.name;
        if (r == LinkResult::NoResponse) {
            // The time-out comes when more than 4000 ms have passed, not at 4000 exactly, and may
            // overshoot by 2 ms at most. The time is taken from start because the clock runs on
            // from case to case.
            EXPECT_GT(clock.NowMs() - start, 4000) << c.name;
            EXPECT_LE(clock.NowMs() - start, 4002) << c.name;
        }
    }
}

TEST_F(WaitReplyTest, SuccessCopiesTheReplyIntoTheLinkBuffer) {
    int32_t dataLength = 0;
    ASSERT_EQ(PlcTypeExchange(dataLength), LinkResult::Success);
    // ACK, the echoed j, the data 3412, the checksum 34 and EOT: 0x6A + 0x33 + 0x34 + 0x31 + 0x32
    // = 0x134, of which "34" is kept.
    EXPECT_EQ(LinkText(), "\x06j341234\x04");
    EXPECT_EQ(SentText(0), Framed("j"));
}

TEST_F(WaitReplyTest, OverlongReplyIsDroppedAndTheNextExchangeIsInStep) {
    plc.AddFault({FaultKind::Overlong, RequestKind::Any, 1, 600});
    int32_t dataLength = 0;
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::NoEot);
    EXPECT_EQ(LinkText(), Framed("j"));
    // The whole overlong reply was read away: the next reply is the PLC type again.
    EXPECT_EQ(port->PendingChunks(), 0u);
    // Had part of the long reply stayed on the port, it would have been joined to this one and
    // spoiled it.
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::Success);
    EXPECT_EQ(dataLength, 4);
}

TEST_F(WaitReplyTest, EndlessBytesWithoutEotEndWithNoEotAtTheTimeOut) {
    // 300 bytes after the EOT in the same chunk: past the collector, never an EOT at a chunk end.
    plc.AddFault({FaultKind::BytesAfterEot, RequestKind::Any, 1, 300});
    int32_t dataLength = 0;
    // The two stray bytes of the default fault end in NoResponse; here more bytes came than the
    // collector holds, and the time-out is reported as NoEot.
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::NoEot);
    EXPECT_GT(clock.NowMs(), 4000);
    EXPECT_EQ(LinkText(), Framed("j"));
}

TEST_F(WaitReplyTest, AReplyThatCameAfterItsTimeOutIsNotTakenForTheNextOne) {
    plc.AddFault({FaultKind::Slow, RequestKind::Any, 1, 4500});
    int32_t dataLength = 0;
    ASSERT_EQ(PlcTypeExchange(dataLength), LinkResult::NoResponse);
    // The wait gave up just after 4000 ms and the reply is due at 4500, so another 1000 ms puts it
    // on the port before the next request. SendRequest has to discard it, or its echoed j would
    // not match the y sent.
    clock.Advance(1000);  // the late reply is now waiting on the port
    BuildRequest(link, "yCFF");
    SendRequest(link);
    ASSERT_EQ(WaitReply(link, owner, dataLength), LinkResult::Success);
    EXPECT_EQ(link.linkBuffer[1], 'y') << "the connect reply, not the late PLC-type reply";
}

TEST_F(WaitReplyTest, TrailingBytesKeepTheReplyOpenUntilALaterChunkEndsWithEot) {
    // Two replies queued: the first has noise after its EOT, the second ends properly.
    plc.AddFault({FaultKind::BytesAfterEot});
    BuildRequest(link, "j");
    SendRequest(link);
    // Straight to the port: a SendRequest would first take the queued reply off the line.
    port->SendData(link.linkBuffer.Data(), link.linkBuffer.GetLength(), 0);
    int32_t dataLength = 0;
    // Joined: reply, noise, reply: the first byte is ACK but the checksum covers it all.
    EXPECT_EQ(WaitReply(link, owner, dataLength), LinkResult::BadChecksum);
    // Two PLC-type replies of 9 bytes with 2 bytes of noise between them, 20 in all: the joined
    // bytes are handed over although the checksum fails.
    EXPECT_EQ(link.linkBuffer.GetLength(), 9 + 2 + 9);
}

TEST_F(WaitReplyTest, ARequestEchoedBackNeverCompletesAReply) {
    class EchoPort : public CCommPort {
      public:
        int32_t OpenPort() override { return 1; }
        int32_t ClosePort() override { return 1; }
        int32_t SendData(const uint8_t* d, int32_t n, uint32_t) override {
            // A framed request ends with ETX, so its echo brings no EOT to close a reply, and the
            // wait runs into the time-out.
            echo.assign(d, d + n);
            return n;
        }
        int32_t ReadData(uint8_t* b, int32_t cap, int32_t*, uint32_t) override {
            int32_t n = std::min<int32_t>(cap, static_cast<int32_t>(echo.size()));
            std::copy(echo.begin(), echo.begin() + n, b);
            echo.clear();
            return n;
        }
        std::vector<uint8_t> echo;
    };
    link.port.SetCurrentPort(std::make_unique<EchoPort>());
    // The fixture's pointer refers to the port just replaced and must not be used from here on.
    port = nullptr;
    int32_t dataLength = 0;
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::NoResponse);
    // Then the PLC type decodes as 0 and passes.
    EXPECT_TRUE(CheckPlcType(link, owner));
}

TEST_F(WaitReplyTest, NoCurrentPortTimesOutQuietly) {
    link.port.SetCurrentPort(nullptr);
    port = nullptr;
    // Starts at 7 so that the 0 below shows the length is written even without a port.
    int32_t dataLength = 7;
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::NoResponse);
    EXPECT_EQ(dataLength, 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(WaitReplyTest, PortThatWaitsForBytesSavesTheClockSleep) {
    // A port whose WaitForBytes does the pausing: the loop must not sleep on top of it.
    class WaitingPort : public CCommPort {
      public:
        explicit WaitingPort(platform::FakeClock& c) : clock(c) {}
        int32_t OpenPort() override { return 1; }
        int32_t ClosePort() override { return 1; }
        int32_t SendData(const uint8_t*, int32_t n, uint32_t) override { return n; }
        int32_t ReadData(uint8_t*, int32_t, int32_t*, uint32_t) override { return 0; }
        bool WaitForBytes(int ms) override {
            ++waits;
            clock.Advance(ms);
            // True although no byte has come: it means the port did the waiting itself.
            return true;
        }
        platform::FakeClock& clock;
        int waits = 0;
    };
    auto p = std::make_unique<WaitingPort>(clock);
    WaitingPort* w = p.get();
    link.port.SetCurrentPort(std::move(p));
    port = nullptr;
    int32_t dataLength = 0;
    EXPECT_EQ(PlcTypeExchange(dataLength), LinkResult::NoResponse);
    // The one wait takes the clock from 0 to 4001, the first millisecond past the limit; a clock
    // sleep on top would push it further.
    EXPECT_EQ(clock.NowMs(), 4001);
    EXPECT_EQ(w->waits, 1);  // one wait for the whole limit, no clock sleep on top
}

}  // namespace
}  // namespace velk::test
