/*
 * Checks that ending a connection closes the port in every case tested, and when the disconnect
 * request is left out. The fixture's simulated PLC answers through the port, and faults added to
 * it make it refuse or stay silent. Two flags on the link steer the choice: lastReplyMissing skips
 * the request by default, while under WhenLineLost only lineLost does. Each disconnect closes the
 * port, so it must be opened and connected again before the next one.
 */
#include "online/connect_sequence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/transaction.h"
#include "unit/link/link_fixture.h"

namespace velk::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::RequestKind;

using Disconnect = LinkFixture;

TEST_F(Disconnect, SendsTheRequestAndClosesThePortWhateverTheAnswer) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        Outcome outcome;
    };
    const Case cases[] = {
        {"acknowledged", std::nullopt, Outcome::Done()},
        {"NAK", Fault{FaultKind::Nak, RequestKind::Disconnect},
         Outcome::Failed(LinkResult::NakReceived)},
        {"no answer", Fault{FaultKind::NoReply, RequestKind::Disconnect},
         Outcome::Failed(LinkResult::NoResponse)},
    };
    for (const Case& c : cases) {
        // The faults of the case before are removed and the port it closed is opened again;
        // otherwise this case would not start from a working connection.
        plc.ClearFaults();
        link.OpenPort();
        ASSERT_EQ(ConnectPlc(link, owner), LinkResult::Success) << c.name;
        if (c.fault)
            plc.AddFault(*c.fault);
        // The index that the next frame will get, so the checks below see only what the disconnect
        // itself sends.
        const size_t before = port->sent.size();

        const DisconnectOutcome r = DisconnectSequence(link, owner);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_FALSE(r.requestSkipped) << c.name;
        ASSERT_EQ(port->sent.size(), before + 1) << c.name;
        EXPECT_EQ(SentText(before), Framed("yDFF")) << c.name;
        EXPECT_FALSE(port->IsPortOpen()) << c.name;
        EXPECT_EQ(link.port.GetCurrentPort(), port) << c.name << ": the port stays current";
        // Only an acknowledged request must leave the PLC disconnected; after a NAK or silence its
        // state is not checked.
        if (c.outcome) {
            EXPECT_FALSE(plc.State().connected);
        }
        EXPECT_TRUE(shell.boxes.empty()) << c.name << ": the callers report";
    }
}

TEST_F(Disconnect, AfterAnExchangeWithoutAnswerSendsNothingAndWaitsForNothing) {
    ASSERT_EQ(ConnectPlc(link, owner), LinkResult::Success);
    // Silence on an unrelated request is enough: the query returns -1 and leaves lastReplyMissing
    // set for the disconnect to find.
    plc.AddFault({FaultKind::NoReply, RequestKind::ModuleVersion});
    ASSERT_EQ(QueryModuleVersion(link, owner, 3, VersionReport::Silent), -1);
    ASSERT_TRUE(link.lastReplyMissing);
    const size_t before = port->sent.size();
    const int64_t start = clock.NowMs();

    const DisconnectOutcome r = DisconnectSequence(link, owner);
    EXPECT_EQ(r.outcome, Outcome::Failed(LinkResult::NoResponse));
    // A skipped request and an unanswered one both report NoResponse, so this flag is what tells
    // them apart.
    EXPECT_TRUE(r.requestSkipped);
    EXPECT_EQ(port->sent.size(), before);
    // No time has passed on the clock, so the call did not sit through a time-out for a request it
    // never sent.
    EXPECT_EQ(clock.NowMs(), start);
    EXPECT_FALSE(port->IsPortOpen());
    EXPECT_TRUE(shell.boxes.empty());

    // A reply that came in the meantime clears it: the next disconnect is sent.
    link.OpenPort();
    ASSERT_EQ(ConnectPlc(link, owner), LinkResult::Success);
    EXPECT_FALSE(link.lastReplyMissing);
    EXPECT_TRUE(DisconnectSequence(link, owner).outcome);
    EXPECT_EQ(SentText(port->sent.size() - 1), Framed("yDFF"));
}

// The editor's Disconnect: a time-out leaves the PLC perhaps still there, so
// the request is sent; a hang-up is a line known gone, so it is not.
TEST_F(Disconnect, WhenLineLostSendsAfterATimeOutButNotAfterAHangUp) {
    ASSERT_EQ(ConnectPlc(link, owner), LinkResult::Success);
    plc.AddFault({FaultKind::NoReply, RequestKind::ModuleVersion});
    ASSERT_EQ(QueryModuleVersion(link, owner, 3, VersionReport::Silent), -1);
    ASSERT_TRUE(link.lastReplyMissing);
    size_t before = port->sent.size();
    DisconnectOutcome r = DisconnectSequence(link, owner, DisconnectSkip::WhenLineLost);
    // lastReplyMissing is still set here, yet the request goes out and succeeds, because this mode
    // doesn't skip on a missing reply alone.
    EXPECT_TRUE(r.outcome);
    EXPECT_FALSE(r.requestSkipped);
    ASSERT_EQ(port->sent.size(), before + 1);
    EXPECT_EQ(SentText(before), Framed("yDFF"));
    EXPECT_FALSE(plc.State().connected);

    link.OpenPort();
    ASSERT_EQ(ConnectPlc(link, owner), LinkResult::Success);
    // Set by hand after connecting, so the connection itself still succeeds and only the
    // disconnect meets a lost line.
    link.lineLost = true;
    before = port->sent.size();
    r = DisconnectSequence(link, owner, DisconnectSkip::WhenLineLost);
    EXPECT_EQ(r.outcome, Outcome::Failed(LinkResult::NoResponse));
    EXPECT_TRUE(r.requestSkipped);
    EXPECT_EQ(port->sent.size(), before);
    EXPECT_FALSE(port->IsPortOpen());
}

}  // namespace
}  // namespace velk::test
