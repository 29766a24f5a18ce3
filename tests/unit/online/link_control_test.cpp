/*
 * Runs stop, start and loopback for one channel of a module in a simulated PLC, and compares the
 * requests sent, the message boxes shown and the module's state afterwards. The target's slot and
 * channel select the request. A last argument of 1 or 0 decides whether stop and loopback ask
 * first and report success. Answers are queued in the shell before a call, and faults are planted
 * in the PLC to reach the failure paths.
 */
#include "online/link_control.h"

#include <gtest/gtest.h>

#include "online_fixture.h"

namespace velk::test {
namespace {

using platform::Answer;
using platform::Icon;
using LinkControl = OnlineTest;

// The slot is written as two hex digits after the command, so 10 becomes 0A and 55 becomes 37. The
// last two digits carry the channel, 00 for RS-232 and 01 for the other side; loopback shares z1
// with stop and adds 2 to them, giving 02 and 03.
TEST(LinkControlChars, RequestsByChannel) {
    const LinkTarget rs422{10, kChannel422, 1};
    const LinkTarget rs232{0, kChannel232, 1};
    EXPECT_EQ(StopLinkChars(rs422), "z10A01");
    EXPECT_EQ(LoopbackChars(rs422), "z10A03");
    EXPECT_EQ(StartLinkChars(rs422), "z30A01");
    EXPECT_EQ(StopLinkChars(rs232), "z10000");
    EXPECT_EQ(LoopbackChars(rs232), "z10002");
    EXPECT_EQ(StartLinkChars(rs232), "z30000");
    // Any channel other than 232 is the RS-422 side.
    EXPECT_EQ(StartLinkChars({55, 485, 1}), "z33701");
}

// Each operation shows a question and then a report, which makes four boxes for the pair. No
// answer is queued here, and the questions count as confirmed.
TEST_F(LinkControl, StopAndStartAskThenReport) {
    const LinkTarget t{kSlot, kChannel422, 1};
    ASSERT_TRUE(StopLink(link, owner, t, 1));
    // Only the addressed channel stops; the other one on the same module keeps running.
    EXPECT_FALSE(Module().rs422.running);
    EXPECT_TRUE(Module().rs232.running);
    StartLink(link, owner, t);
    EXPECT_TRUE(Module().rs422.running);

    ASSERT_EQ(shell.boxes.size(), 4u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Do you stop the communication with rs422 port in link 3?");
    EXPECT_EQ(shell.boxes[0].Caption(), "Stop");
    EXPECT_EQ(shell.boxes[0].spec.icon, Icon::Question);
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(shell.boxes[1].spec.text, "Stop Link End.");
    EXPECT_EQ(shell.boxes[1].Caption(), "Stop Link");
    EXPECT_EQ(shell.boxes[1].spec.icon, Icon::Information);
    EXPECT_EQ(shell.boxes[2].spec.text,
              "Do you start the communication with rs422 port in link 3?");
    EXPECT_EQ(shell.boxes[2].Caption(), "Start");
    EXPECT_EQ(shell.boxes[3].spec.text, "Start Link End.");
    EXPECT_EQ(shell.boxes[3].Caption(), "Start Link");
    EXPECT_EQ(Requests(), (std::vector<std::string>{"z10301", "z30301"}));
}

TEST_F(LinkControl, DecliningSendsNothing) {
    const LinkTarget t{kSlot, kChannel232, 1};
    // One Cancel for each of the three calls. Three boxes at the end mean that no report follows a
    // declined question.
    shell.answers = {Answer::Cancel, Answer::Cancel, Answer::Cancel};
    EXPECT_EQ(StopLink(link, owner, t, 1), Outcome::Cancelled());
    EXPECT_EQ(StartLink(link, owner, t), Outcome::Cancelled());
    EXPECT_EQ(RunLoopbackTest(link, owner, t, 1), Outcome::Cancelled());
    EXPECT_TRUE(port->sent.empty());
    EXPECT_EQ(shell.boxes.size(), 3u);
}

// With 0 as the last argument a successful stop is silent, but a failed one still shows its box.
TEST_F(LinkControl, SilentStopShowsOnlyFailures) {
    EXPECT_TRUE(StopLink(link, owner, {kSlot, kChannel232, 1}, 0));
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_FALSE(Module().rs232.running);

    EXPECT_FALSE(StopLink(link, owner, {9, kChannel232, 1}, 0));  // empty slot: NAK
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text,
              "NAK occurred. Check Communication Channel and Slot Number.");
    EXPECT_EQ(shell.boxes[0].Caption(), "Communication Error");
}

TEST_F(LinkControl, StartFailureShowsTheLinkResult) {
    plc.AddFault({sim::FaultKind::NoReply, sim::RequestKind::StartLink, 1, 0});
    // The returned outcome carries the link result, and the second box shows the text for it in
    // place of the end report.
    EXPECT_EQ(StartLink(link, owner, {kSlot, kChannel232, 1}),
              Outcome::Failed(LinkResult::NoResponse));
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Do you start the communication with rs232 port in link 3?",
                                        "No Reponse"}));
}

// Whatever goes wrong on the link, the user sees the question and one verdict. The precise cause
// survives only in the returned outcome.
TEST_F(LinkControl, LoopbackShowsOnlyItsOwnVerdict) {
    struct Case {
        std::optional<sim::Fault> fault;
        const char* text;
        Outcome outcome;
    };
    const Case cases[] = {
        {std::nullopt, "Loopback complete.", Outcome::Done()},
        {sim::Fault{sim::FaultKind::NoReply, sim::RequestKind::Loopback, 1, 0}, "Loopback failed.",
         Outcome::Failed(LinkResult::NoResponse)},
        {sim::Fault{sim::FaultKind::Nak, sim::RequestKind::Loopback, 1, 0x4A}, "Loopback failed.",
         Outcome::Failed(LinkResult::NakReceived)},
        {sim::Fault{sim::FaultKind::WrongChecksum, sim::RequestKind::Loopback, 1, 0},
         "Loopback failed.", Outcome::Failed(LinkResult::BadChecksum)},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so boxes and faults left by the previous case have to go
        // first.
        shell.boxes.clear();
        plc.ClearFaults();
        if (c.fault)
            plc.AddFault(*c.fault);
        EXPECT_EQ(RunLoopbackTest(link, owner, {kSlot, kChannel422, 1}, 1), c.outcome) << c.text;
        ASSERT_EQ(shell.boxes.size(), 2u);
        EXPECT_EQ(shell.boxes[0].spec.text,
                  "Do you start the diagnostic test with rs422 port in link 3?");
        EXPECT_EQ(shell.boxes[0].Caption(), "Diagnostic Test");
        EXPECT_EQ(shell.boxes[1].spec.text, c.text);
        EXPECT_EQ(shell.boxes[1].Caption(), "Loopback");
    }
    // Four runs were requested. The NAK and the wrong checksum still count as runs, since they
    // spoil the reply to a request that arrived.
    EXPECT_EQ(Module().rs422.loopbackRuns, 3);  // the lost request never reached it
    // Without confirmation nothing is shown, whatever the outcome.
    shell.boxes.clear();
    // This refusal is set in the module itself, not planted as a PLC fault, and must reach the
    // caller through the outcome alone.
    Module().rs232.loopbackNakCode = 0x03;
    EXPECT_EQ(RunLoopbackTest(link, owner, {kSlot, kChannel232, 1}, 0),
              Outcome::Failed(LinkResult::NakReceived));
    EXPECT_TRUE(shell.boxes.empty());
}

}  // namespace
}  // namespace velk::test
