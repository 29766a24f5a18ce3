// The network ports: their addresses, the telnet client, and the servers over
// loopback TCP a client must refuse (the port contract on both kinds is in
// comm_port_contract_test.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/link_session.h"
#include "link/transaction.h"
#include "port/net_address.h"
#include "port/net_port.h"
#include "port/telnet.h"
#include "support/core/recording_shell.h"
#include "support/core/tcp_plc_server.h"

namespace velk::test {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

TEST(NetAddress, ParsesWhatItNamesAndSaysWhyNot) {
    struct Case {
        const char* text;
        bool ok;
        NetScheme scheme;
        const char* host;
        int port;
        const char* why;  // part of the reason when refused
    };
    // The accepted rows show that the scheme's letter case does not matter, that an IPv6 host
    // loses its brackets and that 65535 is the highest port. The refused ones take the values just
    // outside the range, 0 and 65536, digits followed by a letter, and an IPv6 host without
    // brackets, whose colons would blur where the port starts.
    const Case cases[] = {
        {"socket://127.0.0.1:4001", true, NetScheme::Raw, "127.0.0.1", 4001, ""},
        {"rfc2217://plc-gw.local:2217", true, NetScheme::Rfc2217, "plc-gw.local", 2217, ""},
        {"RFC2217://[::1]:65535", true, NetScheme::Rfc2217, "::1", 65535, ""},
        {"tcp://host:1", false, NetScheme::Raw, "", 0, "unknown scheme \"tcp\""},
        {"socket://host", false, NetScheme::Raw, "", 0, "no port"},
        {"socket://:4001", false, NetScheme::Raw, "", 0, "no host"},
        {"socket://host:0", false, NetScheme::Raw, "", 0, "1 to 65535"},
        {"socket://host:65536", false, NetScheme::Raw, "", 0, "1 to 65535"},
        {"socket://host:12x", false, NetScheme::Raw, "", 0, "1 to 65535"},
        {"socket://::1:80", false, NetScheme::Raw, "", 0, "brackets"},
        {"socket://[::1", false, NetScheme::Raw, "", 0, "']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Holds for the refused rows too: a mistyped address has to be reported as a bad address,
        // not tried as a device name.
        EXPECT_TRUE(LooksLikeNetAddress(c.text));
        std::string why;
        const auto a = ParseNetAddress(c.text, &why);
        // Stops the test on a mismatch, as the lines below read through the optional.
        ASSERT_EQ(a.has_value(), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(a->scheme, c.scheme);
            EXPECT_EQ(a->host, c.host);
            EXPECT_EQ(a->port, c.port);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // Devices keep their meaning.
    for (const char* device : {"/dev/ttyUSB0", "COM3", "\\\\.\\COM12", "C://x", "/tmp/a://b"})
        EXPECT_FALSE(LooksLikeNetAddress(device)) << device;
    // The text form is a normal one: the scheme comes out in lower case and the brackets are put
    // back around the IPv6 host.
    EXPECT_EQ(NetAddressText(*ParseNetAddress("RFC2217://[::1]:7", nullptr)), "rfc2217://[::1]:7");
}

TEST(Telnet, DoublesIacOnTheWayOutAndUndoublesItOnTheWayIn) {
    Bytes wire;
    // A lone 255 and a pair side by side: each of the three is doubled, so 6 bytes become 9 on the
    // wire.
    const Bytes data{0x02, 0xFF, 0x41, 0xFF, 0xFF, 0x03};
    EscapeData(data.data(), data.size(), wire);
    EXPECT_EQ(wire, (Bytes{0x02, 0xFF, 0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}));

    // Fed one byte at a time, so a pair split between two reads comes out whole.
    ClientSession s;
    Bytes got, replies;
    // The session has to remember between calls that the last byte was a 255; one that judged each
    // buffer by itself would lose it or take the next byte for a command.
    for (uint8_t b : wire)
        s.Receive(&b, 1, got, replies);
    EXPECT_EQ(got, data);
    // A doubled 255 is data, not a command, so nothing is sent back.
    EXPECT_TRUE(replies.empty());
}

TEST(Telnet, AnswersTheServersRequestsOnceAndNeverLoops) {
    struct Case {
        const char* what;
        Bytes from;     // after Start()
        Bytes replies;  // what the client answers
        ClientSession::ComPort state;
    };
    // Rows that do not touch the COM port option must leave its state pending.
    const auto P = ClientSession::ComPort::Pending;
    // The rule behind the rows: an answer to what Start() asked gets no reply, and a request gets
    // one only when it changes something or must be refused. Without it, two sides that answer
    // each answer would go on forever.
    const Case cases[] = {
        {"the option accepted: no answer to an answer",
         {kIac, kDo, kOptComPort},
         {},
         ClientSession::ComPort::Accepted},
        {"the option refused", {kIac, kDont, kOptComPort}, {}, ClientSession::ComPort::Refused},
        {"binary both ways, as asked", {kIac, kDo, kOptBinary, kIac, kWill, kOptBinary}, {}, P},
        {"suppress-go-ahead offered, taken once",
         {kIac, kWill, kOptSuppressGoAhead, kIac, kWill, kOptSuppressGoAhead},
         {kIac, kDo, kOptSuppressGoAhead},
         P},
        {"echo refused both ways",
         {kIac, kWill, kOptEcho, kIac, kDo, kOptEcho},
         {kIac, kDont, kOptEcho, kIac, kWont, kOptEcho},
         P},
        {"an unknown option refused", {kIac, kDo, 24}, {kIac, kWont, 24}, P},
        {"binary taken back: agreed to",
         {kIac, kDo, kOptBinary, kIac, kDont, kOptBinary},
         {kIac, kWont, kOptBinary},
         P},
        {"NOP and go-ahead are nothing", {kIac, 241, kIac, 249}, {}, P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientSession s;
        // Start() puts out three requests: the COM port option, and binary in each direction. They
        // have to go first, since a DO or WILL for these options counts as an answer only once
        // they were asked for.
        EXPECT_EQ(s.Start(), (Bytes{kIac, kWill, kOptComPort, kIac, kWill, kOptBinary, kIac, kDo,
                                    kOptBinary}));
        Bytes data, replies;
        s.Receive(c.from.data(), c.from.size(), data, replies);
        EXPECT_EQ(replies, c.replies);
        // Negotiation bytes must not leak into the data handed to the link.
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(s.ComPortState(), c.state);
    }
}

TEST(Telnet, TheLineSettingsAndTheServersAnswersToThem) {
    const Bytes settings = LineSettings(38400);
    // The rate goes as four bytes, highest first: 38400 is 0x9600, hence 00 00 96 00. The data
    // size follows in a command of its own.
    const Bytes head{kIac, kSb,  kOptComPort, kSetBaudRate, 0x00,         0x00, 0x96, 0x00, kIac,
                     kSe,  kIac, kSb,         kOptComPort,  kSetDataSize, 8,    kIac, kSe};
    ASSERT_GE(settings.size(), head.size());
    EXPECT_EQ(Bytes(settings.begin(), settings.begin() + head.size()), head);
    // The purge comes last, after the settings, so it drops what the line held before they were in
    // force.
    const Bytes tail{kIac, kSb, kOptComPort, kPurgeData, kPurgeBoth, kIac, kSe};
    EXPECT_EQ(Bytes(settings.end() - tail.size(), settings.end()), tail);
    // A value holding 255 goes doubled.
    EXPECT_EQ(ComPortCommand(kSetBaudRate, {0, 0, 0xFF, 0}),
              (Bytes{kIac, kSb, kOptComPort, kSetBaudRate, 0, 0, 0xFF, 0xFF, 0, kIac, kSe}));

    ClientSession s;
    Bytes data, replies;
    // The server answers with the client's command number plus kServerOffset; the session files
    // the answer under the client's number, which is why it is looked up below by kSetBaudRate
    // alone.
    const Bytes answer = ComPortCommand(kSetBaudRate + kServerOffset, {0, 0, 0xFF, 0});
    // A data byte on either side of the answer shows that the whole command is taken out of the
    // stream and that plain data resumes right after it.
    const Bytes stream = [&] {
        Bytes b{'A'};
        b.insert(b.end(), answer.begin(), answer.end());
        b.push_back('B');
        return b;
    }();
    s.Receive(stream.data(), stream.size(), data, replies);
    EXPECT_EQ(data, (Bytes{'A', 'B'}));
    ASSERT_TRUE(s.Answer(kSetBaudRate).has_value());
    // The 255 that travelled doubled is single again in the stored value.
    EXPECT_EQ(*s.Answer(kSetBaudRate), (Bytes{0, 0, 0xFF, 0}));
    EXPECT_EQ(s.AnswerCount(kSetBaudRate), 1);
    EXPECT_EQ(s.AnswerCount(kPurgeData), 0);
}

TEST(NetPort, AnRfc2217OpenSetsTheLoaderLineAndPurges) {
    TcpPlcServer server(TcpPlcServer::Mode::Rfc2217);
    CNetPort port(server.Address());
    ASSERT_EQ(port.OpenPort(), 1) << port.OpenError();
    // The whole list is compared, so a missing, extra or reordered command fails. Flow control,
    // DTR and RTS share one command code and carry one value each, so they take three commands.
    const std::vector<Bytes> expected{{kSetBaudRate, 0x00, 0x00, 0x96, 0x00},
                                      {kSetDataSize, 8},
                                      {kSetParity, kParityNone},
                                      {kSetStopSize, kStopOne},
                                      {kSetControl, kControlNoFlow},
                                      {kSetControl, kControlDtrOn},
                                      {kSetControl, kControlRtsOn},
                                      {kPurgeData, kPurgeBoth}};
    EXPECT_EQ(server.Commands(), expected);
}

TEST(NetPort, EveryByteCrossesAnRfc2217LineBothWays) {
    TcpPlcServer server(TcpPlcServer::Mode::Echo);
    CNetPort port(server.Address());
    ASSERT_EQ(port.OpenPort(), 1) << port.OpenError();
    Bytes all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<uint8_t>(b));
    // With the 255 that ends the loop these make a run of four, where a slip in doubling or
    // undoubling would change the count. The total is 259 bytes, more than the 256 of buf, so
    // reading back takes at least two calls.
    all.insert(all.end(), {0xFF, 0xFF, 0xFF});
    ASSERT_EQ(port.SendData(all.data(), static_cast<int32_t>(all.size()), 0),
              static_cast<int32_t>(all.size()));
    Bytes back;
    uint8_t buf[256];
    int32_t err = 0;
    // The bytes may arrive in pieces, so reads are repeated until all are back. The limit on
    // rounds makes a lost byte fail the comparison below instead of hanging the test.
    for (int i = 0; i < 3000 && back.size() < all.size(); ++i) {
        const int32_t n = port.ReadData(buf, 256, &err, 0);
        back.insert(back.end(), buf, buf + n);
        if (n == 0)
            port.WaitForBytes(1);
    }
    EXPECT_EQ(back, all);
    // What the server took in is checked as well: two errors that cancel out, one each way, would
    // pass on the echo alone.
    EXPECT_EQ(server.Received(), all);
    EXPECT_EQ(err, 0);
}

TEST(NetPort, RefusesWhatItCannotOpenAndSaysWhy) {
    TcpPlcServer refusing(TcpPlcServer::Mode::RefuseComPort);
    TcpPlcServer wrongBaud(TcpPlcServer::Mode::WrongBaud);
    TcpPlcServer raw(TcpPlcServer::Mode::Raw);  // no telnet: answers no option
    // A port nobody listens on: one the system gave and took back.
    uint16_t closedPort = 0;
    std::string error;
    // Asking for port 0 lets the system pick a free one, which Listen stores in closedPort.
    // Closing the listener at once leaves a number where a connection is refused.
    net::Close(net::Listen("127.0.0.1", closedPort, error));
    struct Case {
        std::string address;
        const char* why;
    };
    // The rows fail at different stages: in the telnet negotiation, in the server's answer to a
    // setting, for want of any answer, at the connection, in the name lookup and in the address
    // itself.
    const Case cases[] = {
        {refusing.Address(), "refused the COM-PORT-OPTION"},
        {wrongBaud.Address(), "keeps the line at 9600 baud, not 38400"},
        {"rfc2217://127.0.0.1:" + std::to_string(raw.Port()), "did not answer the COM-PORT-OPTION"},
        {"socket://127.0.0.1:" + std::to_string(closedPort), "refused"},
        {"socket://no-such-host.invalid:4001", ""},
        {"serial://127.0.0.1:1", "unknown scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CNetPort port(c.address, 200);  // the silent server costs that, not 4 s
        EXPECT_EQ(port.OpenPort(), 0);
        // A failed open must leave the port closed and keep its reason for OpenError().
        EXPECT_FALSE(port.IsPortOpen());
        EXPECT_FALSE(port.OpenError().empty());
        EXPECT_NE(port.OpenError().find(c.why), std::string::npos) << port.OpenError();
        uint8_t buf[8];
        int32_t err = 0;
        EXPECT_EQ(port.ReadData(buf, 8, &err, 0), 0);
        EXPECT_EQ(err, 0);  // not opened is not a line gone
    }
}

TEST(NetPort, AServerGoneMidExchangeFailsTheExchangeAtOnce) {
    TcpPlcServer server(TcpPlcServer::Mode::Raw);
    // The simulated PLC stays silent, so without the cut the exchange could end only as a missing
    // reply.
    server.plc.AddFault(sim::Fault{sim::FaultKind::NoReply});
    platform::SteadyClock clock;
    RecordingShell shell;
    LinkSession link(shell, clock);
    link.port.SetCurrentPort(std::make_unique<CNetPort>(server.Address()));
    ASSERT_EQ(link.OpenPort(), 1);
    // Waits for the first request to reach the server before dropping the client, so the line goes
    // while ConnectPlc is waiting for its reply and not before the exchange has begun.
    std::thread cut([&server] {
        while (server.Requests() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.DropClient();
    });
    const LinkResult r = ConnectPlc(link, nullptr);
    // The thread uses server by reference, so it has to end before server is destroyed; joining
    // here also puts the cut before the checks.
    cut.join();
    EXPECT_NE(r, LinkResult::Success);
    // Found gone, not waited out as a missing reply.
    EXPECT_TRUE(link.lineLost);
    // A lost line and a missing reply are told apart: the first ends the exchange at once, and
    // must not be recorded as the second.
    EXPECT_FALSE(link.lastReplyMissing);
}

}  // namespace
}  // namespace velk::test
