/*
 * Runs the single requests of the link layer, PLC type, connect, disconnect and CPU selection,
 * against the simulated PLC of LinkFixture. Each test sets the PLC's state or adds a fault, makes
 * the call, then looks at the outcome, the bytes sent and the PLC's state. The request functions
 * are expected to open no message box themselves; the refusal they return is passed to
 * ShowNakReason, which does.
 */
#include <gtest/gtest.h>

#include "link/transaction.h"
#include "link_fixture.h"
#include "online/link_messages.h"
#include "res/menu.h"

namespace velk::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::RequestKind;

void Fill(PacketBuffer& b, const std::string& s) {
    b.Clear();
    b.AppendBytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
}

class LinkRequests : public LinkFixture {
  protected:
    // The ASSERT leaves this helper before boxes[0] is read when there is no box. Exactly one box
    // may exist, so a test that calls this twice has to clear the list in between.
    void ExpectOneBox(const std::string& text, const std::string& caption,
                      platform::Icon icon = platform::Icon::Information) {
        ASSERT_EQ(shell.boxes.size(), 1u) << text;
        EXPECT_EQ(shell.boxes[0].spec.text, text);
        EXPECT_EQ(shell.boxes[0].Caption(), caption);
        EXPECT_EQ(shell.boxes[0].spec.icon, icon);
        EXPECT_EQ(shell.boxes[0].owner, owner);
    }
};

TEST_F(LinkRequests, GetNakCode) {
    PacketBuffer reply;
    // The literals are split after the escape because a hex escape takes in each hex digit that
    // follows: "\x154B" would be one character. The code is read from two digits in either case,
    // even without a tail; a single digit, an ACK or an empty buffer gives 0.
    const std::pair<std::string, int> cases[] = {
        {"\x15"
         "4B00\x04",
         0x4B},
        {"\x15"
         "4b00\x04",
         0x4B},
        {"\x15"
         "DC",
         0xDC},
        {"\x15"
         "4",
         0},
        {"\x06"
         "4B00\x04",
         0},
        {"", 0},
    };
    for (const auto& [bytes, code] : cases) {
        Fill(reply, bytes);
        EXPECT_EQ(GetNakCode(reply), code) << bytes.size();
    }
}

TEST_F(LinkRequests, PlcTypeGate) {
    // 0xA000 is the last type that passes; 0xA001 is refused.
    const std::pair<uint16_t, bool> cases[] = {
        {0x1234, true}, {0x0000, true}, {0xA000, true}, {0xA001, false}, {0xFFFF, false}};
    for (const auto& [type, supported] : cases) {
        plc.State().plcType = type;
        EXPECT_EQ(CheckPlcType(link, owner), supported) << type;
    }
    EXPECT_EQ(SentText(0), Framed("j"));
}

TEST_F(LinkRequests, PlcTypeWithoutReplyCountsAsZeroAndPasses) {
    // This type would be refused if it were read, so the pass can only come from the missing
    // reply.
    plc.State().plcType = 0xB000;
    plc.AddFault({FaultKind::NoReply, RequestKind::PlcType});
    EXPECT_TRUE(CheckPlcType(link, owner));
}

TEST_F(LinkRequests, ConnectAndDisconnect) {
    EXPECT_EQ(ConnectPlc(link, owner), LinkResult::Success);
    EXPECT_TRUE(plc.State().connected);
    // Connecting first asks for the type, so yCFF is the second request. Disconnecting does not
    // ask, which makes yDFF the third.
    ASSERT_EQ(port->sent.size(), 2u);
    EXPECT_EQ(SentText(1), Framed("yCFF"));
    EXPECT_TRUE(DisconnectPlc(link, owner));
    EXPECT_FALSE(plc.State().connected);
    EXPECT_EQ(SentText(2), Framed("yDFF"));
    EXPECT_TRUE(shell.boxes.empty());  // the callers report

    plc.AddFault({FaultKind::Nak, RequestKind::Disconnect});
    const Outcome refused = DisconnectPlc(link, owner);
    EXPECT_EQ(refused, Outcome::Failed(LinkResult::NakReceived));
    EXPECT_EQ(refused.step, LinkStep::Disconnect);
    // The fault is tied to the connect request, so the type query before it is still answered.
    plc.AddFault({FaultKind::NoReply, RequestKind::Connect});
    EXPECT_EQ(ConnectPlc(link, owner), LinkResult::NoResponse);
}

TEST_F(LinkRequests, UnsupportedPlcSendsNoConnect) {
    plc.State().plcType = 0xA001;
    EXPECT_EQ(ConnectPlc(link, owner), LinkResult::UnsupportedPlc);
    // The one request is the type query; the refusal comes before yCFF is sent.
    EXPECT_EQ(port->sent.size(), 1u);
    EXPECT_FALSE(plc.State().connected);
}

TEST_F(LinkRequests, SelectCpuOnARedundantPlc) {
    plc.State().redundant = true;
    // The digit sent is one less than the simulator's CPU number: v1 selects CPU 2, v0 selects CPU
    // 1.
    EXPECT_TRUE(SelectCpu(link, owner, kCpuB));
    EXPECT_EQ(plc.State().activeCpu, 2);
    EXPECT_EQ(SentText(0), Framed("v1"));
    EXPECT_TRUE(SelectCpu(link, owner, kCpuA));
    EXPECT_EQ(SentText(1), Framed("v0"));
    EXPECT_EQ(plc.State().activeCpu, 1);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(LinkRequests, SelectCpuRefused) {
    // A stand-alone PLC refuses with NAK 0x03: the reply says why, and the
    // caller shows it.
    const Outcome nak = SelectCpu(link, owner, kCpuA);
    EXPECT_EQ(nak, Outcome::Failed(LinkFault::Refused, LinkResult::NakReceived));
    EXPECT_EQ(nak.step, LinkStep::SelectCpu);
    EXPECT_EQ(nak.reply, (RefusalReply{true, 0x03, true}));
    EXPECT_TRUE(shell.boxes.empty());
    // A NAK is still an answer, so the Port command is left alone.
    EXPECT_TRUE(shell.menuChanges.empty());
    ShowNakReason(link, owner, nak.reply);
    ExpectOneBox("Error Message 0x03 occured ", "Response NAK");

    // No NAK at all: no answer, so the Port command comes back.
    shell.boxes.clear();
    plc.State().redundant = true;
    plc.AddFault({FaultKind::NoReply});
    const Outcome silent = SelectCpu(link, owner, kCpuA);
    // The fault is Refused as for a NAK; only the link result and reply.nak tell silence apart,
    // and the latter leads to the other message.
    EXPECT_EQ(silent, Outcome::Failed(LinkFault::Refused, LinkResult::NoResponse));
    EXPECT_FALSE(silent.reply.nak);
    EXPECT_TRUE(shell.boxes.empty());
    ASSERT_FALSE(shell.menuChanges.empty());
    EXPECT_EQ(shell.menuChanges.back().command, res::cmd::kPort);
    EXPECT_TRUE(shell.menuChanges.back().enabled);
    ShowNakReason(link, owner, silent.reply);
    ExpectOneBox("Unknown Response !!", "Response Error");
}

}  // namespace
}  // namespace velk::test
