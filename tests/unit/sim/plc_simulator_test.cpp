/*
 * Feeds framed request bytes to the simulated PLC and compares its replies byte for byte. Framed
 * builds the request, Ask feeds it and returns the single reply as text, and Ack, Nak and Sum2
 * build the expected reply with a checksum worked out independently of the simulator. State
 * carries over between requests to the same simulator, such as running channels, remaining faults
 * and history, so the order of calls within a test matters. The last test puts the simulator
 * behind a port object and checks opening, sending, timed reading and closing.
 */
#include "sim/plc_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "sim/in_process_port.h"

namespace velk::sim {
namespace {

// Puts STX before the characters, then their sum modulo 256 as two hex digits, then ETX. "j" is
// 0x6A, so its request is STX, "j6A", ETX: five bytes. A bad checksum is one too high.
std::string Framed(const std::string& chars, bool badChecksum = false) {
    unsigned sum = 0;
    for (unsigned char c : chars)
        sum += c;
    if (badChecksum)
        ++sum;
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
    return "\x02" + chars + cs + "\x03";
}

// The extra is added to the sum before it is cut to 8 bits: 0x06 counts the ACK in, and 1 gives a
// deliberately wrong checksum.
std::string Sum2(const std::string& s, unsigned extra = 0) {
    unsigned sum = extra;
    for (unsigned char c : s)
        sum += c;
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
    return cs;
}
// Expected replies, with the checksum after the ACK/NAK.
std::string Ack(const std::string& body) {
    // For "j3412" the characters add up to 0x134, so the checksum is "34" and the whole reply has
    // 9 bytes, a length later tests rely on.
    return "\x06" + body + Sum2(body) + "\x04";
}
std::string Nak(const std::string& code) {
    return "\x15" + code + Sum2(code) + "\x04";
}

std::string Text(const Reply& r) {
    auto b = r.Bytes();
    return std::string(b.begin(), b.end());
}

// Any other number of replies comes back as that number in angle brackets, so it shows in the
// failure message. A reply without bytes still counts as one and gives an empty string.
std::string Ask(PlcSimulator& plc, const std::string& bytes) {
    auto replies = plc.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return replies.size() == 1 ? Text(replies[0]) : "<" + std::to_string(replies.size()) + ">";
}

PlcConfig TwoModules() {
    PlcConfig c;
    // Requests name the slot in hex, so slot 55 appears as 37.
    c.modules = {{0, "V3.1"}, {55, "V2.0"}};
    return c;
}

TEST(PlcSimulator, AnswersTheStandardRequests) {
    PlcSimulator plc(TwoModules());
    struct Case {
        std::string chars, reply;
    } cases[] = {
        {"j", Ack("j3412")},
        {"yCFF", Ack("y")},
        {"rs0004000C", Ack("r56332E31")},  // "V3.1" as hex
        {"rs3704000C", Ack("r56322E30")},  // slot 55
        {"rs3804000C", Nak("DC")},         // slot 56 does not exist
        {"rs0104000C", Nak("DC")},         // empty slot
        {"rs00", Nak("02")},               // malformed
        {"q", Nak("02")},                  // unknown command
        {"v0", Nak("03")},                 // stand-alone PLC
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(plc, Framed(c.chars)), c.reply) << c.chars;
    EXPECT_TRUE(plc.State().connected);
}

TEST(PlcSimulator, FramingOfTheInputStream) {
    PlcSimulator plc(TwoModules());
    // Noise before the STX is ignored; a request split over two reads is joined.
    std::string req = "xx" + Framed("j");
    // Four bytes are the noise "xx", the STX and the "j"; checksum and ETX arrive with the second
    // read, and the simulator has to keep the start until then.
    auto first = plc.Feed(reinterpret_cast<const uint8_t*>(req.data()), 4);
    EXPECT_TRUE(first.empty());
    auto second = plc.Feed(reinterpret_cast<const uint8_t*>(req.data()) + 4, req.size() - 4);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Text(second[0]), Ack("j3412"));
    // A wrong request checksum is refused with NAK 0x01, two requests in one read give two replies.
    EXPECT_EQ(Ask(plc, Framed("j", true)), Nak("01"));
    EXPECT_EQ(Ask(plc, Framed("j") + Framed("yDFF")), "<2>");
    // A new STX drops a half request.
    EXPECT_EQ(Ask(plc, "\x02yC" + Framed("j")), Ack("j3412"));
}

TEST(PlcSimulator, ChecksumIncludingAckWhenConfigured) {
    PlcConfig c = TwoModules();
    c.checksumForm = ChecksumForm::IncludingAck;
    PlcSimulator plc(c);
    // "y" is 0x79, and with the ACK's 0x06 the checksum becomes "7F".
    EXPECT_EQ(Ask(plc, Framed("yCFF")), "\x06y" + Sum2("y", 0x06) + "\x04");
}

TEST(PlcSimulator, CpuSelectionOnARedundantPlc) {
    PlcConfig c = TwoModules();
    c.redundant = true;
    PlcSimulator plc(c);
    // The digit counts from 0 while activeCpu counts from 1, so "v1" selects CPU 2.
    EXPECT_EQ(Ask(plc, Framed("v1")), Ack("v"));
    EXPECT_EQ(plc.State().activeCpu, 2);
    EXPECT_EQ(Ask(plc, Framed("v0")), Ack("v"));
    EXPECT_EQ(plc.State().activeCpu, 1);
    EXPECT_EQ(Ask(plc, Framed("v2")), Nak("02"));
}

TEST(PlcSimulator, LinkControlPerChannel) {
    PlcSimulator plc(TwoModules());
    // A reference to the live module, so each check below sees what the request before it changed.
    ModuleState& m = *plc.Module(55);
    // "z1" is followed by slot and action: 00 and 01 stop RS-232 and RS-422, 02 and 03 run their
    // loopback. "z3" starts a channel instead.
    EXPECT_EQ(Ask(plc, Framed("z13701")), Ack("z"));  // stop RS-422
    EXPECT_FALSE(m.rs422.running);
    EXPECT_TRUE(m.rs232.running);
    EXPECT_EQ(Ask(plc, Framed("z13700")), Ack("z"));
    EXPECT_FALSE(m.rs232.running);
    EXPECT_EQ(Ask(plc, Framed("z33701")), Ack("z"));  // start RS-422
    EXPECT_TRUE(m.rs422.running);
    EXPECT_EQ(Ask(plc, Framed("z13703")), Ack("z"));  // loopback RS-422
    EXPECT_EQ(m.rs422.loopbackRuns, 1);
    // A loopback code set on the module turns its reply into a NAK with that code.
    m.rs232.loopbackNakCode = 0x4A;
    EXPECT_EQ(Ask(plc, Framed("z13702")), Nak("4A"));
    EXPECT_EQ(Ask(plc, Framed("z13705")), Nak("02"));
    EXPECT_EQ(Ask(plc, Framed("z10501")), Nak("DC"));
}

TEST(PlcSimulator, FaultsCountAndKind) {
    PlcSimulator plc(TwoModules());
    // Fires twice, and only for version requests; the "j" in between does not use it up.
    plc.AddFault({FaultKind::NoReply, RequestKind::ModuleVersion, 2});
    EXPECT_EQ(Ask(plc, Framed("j")), Ack("j3412"));  // other kinds pass
    EXPECT_EQ(Ask(plc, Framed("rs0004000C")), "");
    EXPECT_EQ(Ask(plc, Framed("rs0004000C")), "");
    EXPECT_EQ(Ask(plc, Framed("rs0004000C")), Ack("r56332E31"));

    // A count of -1 never runs out, so the fault has to be cleared before the next ones are added.
    plc.AddFault({FaultKind::Nak, RequestKind::Any, -1, 0x49});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask(plc, Framed("j")), Nak("49"));
    plc.ClearFaults();

    // With the other values left out, a fault hits the next request of any kind once. The checksum
    // matches the altered echo, so the echo is the only thing wrong with this reply.
    plc.AddFault({FaultKind::WrongEcho});
    EXPECT_EQ(Ask(plc, Framed("j")), Ack("k3412"));
    plc.AddFault({FaultKind::WrongChecksum});
    EXPECT_EQ(Ask(plc, Framed("j")), "\x06j3412" + Sum2("j3412", 1) + "\x04");
    plc.AddFault({FaultKind::GarbageBefore, RequestKind::Any, 1, 2});
    EXPECT_EQ(Ask(plc, Framed("j")), "??" + Ack("j3412"));
    plc.AddFault({FaultKind::BytesAfterEot});
    EXPECT_EQ(Ask(plc, Framed("j")), Ack("j3412") + "XX");
    plc.AddFault({FaultKind::Overlong, RequestKind::Any, 1, 400});
    // The 400 characters stand in place of "3412"; ACK, echo, two checksum digits and EOT add 5.
    EXPECT_EQ(Ask(plc, Framed("j")).size(), 405u);
}

TEST(PlcSimulator, HistoryKeepsOnlyTheLastRequests) {
    PlcSimulator plc(TwoModules());
    const size_t total = PlcSimulator::kHistoryLimit + 25;
    for (size_t i = 0; i < total; ++i)
        Ask(plc, Framed(i % 2 ? "yCFF" : "j"));
    EXPECT_EQ(plc.History().size(), PlcSimulator::kHistoryLimit);
    EXPECT_EQ(plc.RequestCount(), total);
    // The last index is total - 1, so an even total ends on an odd index, which sent "yCFF".
    EXPECT_EQ(plc.History().back(), total % 2 ? "j" : "yCFF");
    // The oldest request left has index 25, an odd one.
    EXPECT_EQ(plc.History().front(), 25 % 2 ? "yCFF" : "j") << "the first 25 are gone";
}

TEST(PlcSimulator, AFaultRateSpoilsThatShareOfExchangesOneAtATime) {
    // Every exchange spoiled: each by one kind of the random set.
    PlcSimulator always(TwoModules());
    always.SetFaultRate(1.0, 5);
    int clean = 0;
    for (int i = 0; i < 200; ++i)
        clean += Ask(always, Framed("j")) == Ack("j3412");
    uint64_t spoiled = 0;
    for (const auto& [kind, n] : always.RandomFaultCounts()) {
        spoiled += n;
        EXPECT_NE(std::find(RandomFaultKinds().begin(), RandomFaultKinds().end(), kind),
                  RandomFaultKinds().end());
    }
    // The sum equals the number of requests, so no exchange was hit by two kinds or by none.
    EXPECT_EQ(spoiled, 200u);
    EXPECT_EQ(always.RandomFaultCounts().size(), RandomFaultKinds().size()) << "every kind drawn";
    // Only split and slow change the timing, not the bytes.
    EXPECT_LT(clean, 200 / 2);
    EXPECT_TRUE(always.Faults().empty()) << "nothing left for later exchanges";

    // 1 %: about 100 of 10000, the same ones for the same seed.
    auto run = [](uint32_t seed) {
        PlcSimulator plc(TwoModules());
        plc.SetFaultRate(0.01, seed);
        std::string replies;
        for (int i = 0; i < 10000; ++i)
            replies += Ask(plc, Framed("j")) == Ack("j3412") ? '.' : 'x';
        uint64_t n = 0;
        for (const auto& [kind, count] : plc.RandomFaultCounts())
            n += count;
        return std::make_pair(n, replies);
    };
    const auto a = run(9), b = run(9), c = run(10);
    // With 10000 draws at 1 % the standard deviation is about 10, so 60 to 140 leaves four of them
    // on either side.
    EXPECT_GT(a.first, 60u);
    EXPECT_LT(a.first, 140u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.second, c.second);
    // Fewer replies may look wrong than were hit, since a split or slow reply still has the right
    // bytes.
    EXPECT_LE(static_cast<uint64_t>(std::count(a.second.begin(), a.second.end(), 'x')), a.first);
}

TEST(PlcSimulator, ChunksAndDelay) {
    PlcSimulator plc(TwoModules());
    // All three faults apply to the same request. The 9 byte reply is cut into pieces of 4, and
    // the extra chunk goes ahead of them.
    plc.AddFault({FaultKind::Split, RequestKind::Any, 1, 4});
    plc.AddFault({FaultKind::ZeroChunk});
    plc.AddFault({FaultKind::Slow, RequestKind::Any, 1, 1234});
    std::string req = Framed("j");
    auto replies = plc.Feed(reinterpret_cast<const uint8_t*>(req.data()), req.size());
    ASSERT_EQ(replies.size(), 1u);
    const Reply& r = replies[0];
    ASSERT_EQ(r.chunks.size(), 4u);  // the 0x00 chunk, then 4 + 4 + 1
    EXPECT_EQ(r.chunks[0][0], 0x00);
    EXPECT_EQ(r.chunks[1].size(), 4u);
    EXPECT_EQ(r.chunks[3].size(), 1u);
    EXPECT_EQ(r.delayMs, 1234);
}

TEST(InProcessPort, ContractOfAPort) {
    PlcSimulator plc(TwoModules());
    platform::FakeClock clock;
    InProcessPort port(plc, clock);
    std::string req = Framed("j");
    const auto* bytes = reinterpret_cast<const uint8_t*>(req.data());
    uint8_t buf[256];
    int32_t err = 0;

    // Closed: nothing goes out or comes in.
    EXPECT_EQ(port.SendData(bytes, 5, 0), 0);
    EXPECT_EQ(port.ReadData(buf, 256, &err, 0), 0);

    port.failOpen = true;
    EXPECT_EQ(port.OpenPort(), 0);
    port.failOpen = false;
    EXPECT_EQ(port.OpenPort(), 1);
    EXPECT_EQ(port.OpenPort(), 1);

    // A null buffer is refused even on an open port, and no reply is queued for it.
    EXPECT_EQ(port.SendData(nullptr, 5, 0), 0);
    EXPECT_EQ(port.SendData(bytes, 5, 0), 5);
    // Added after the first send, so the first reply is due at once and only the second waits 10
    // ms.
    plc.AddFault({FaultKind::Slow, RequestKind::Any, 1, 10});
    EXPECT_EQ(port.SendData(bytes, 5, 0), 5);
    EXPECT_EQ(port.ReadData(buf, 4, &err, 0), 4);  // at most the capacity
    // The rest of the first 9 byte reply; the read does not wait for the second one.
    EXPECT_EQ(port.ReadData(buf, 256, &err, 0), 5);
    EXPECT_EQ(port.ReadData(buf, 256, &err, 0), 0);  // the slow one is not due yet
    clock.Advance(10);
    EXPECT_EQ(port.ReadData(buf, 256, &err, 0), 9);
    EXPECT_EQ(err, 0);
    // Closing a port that is already closed also reports success.
    EXPECT_EQ(port.ClosePort(), 1);
    EXPECT_EQ(port.ClosePort(), 1);
}

}  // namespace
}  // namespace velk::sim
