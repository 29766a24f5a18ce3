// velk-plc-sim on the lines other than its own pty: TCP (--listen) and an
// existing serial device (--port), here one end of a socat null-modem pair.

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/link/sim_process.h"
#include "link/link_session.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// The request "j" as the tool frames it, and the simulator's reply to it.
const std::string kPlcTypeRequest = "\x02j6A\x03";
// The \x06 escape takes in whatever hex digits follow it and ends here because j is not one. A
// text starting with 0-9 or a-f would have to be split into two literals. The closing \x04 is the
// EOT at which ReadReply stops.
const std::string kPlcTypeReply = "\x06j341234\x04";

int Connect(const std::string& hostPort) {
    const size_t colon = hostPort.rfind(':');
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (colon == std::string::npos ||
        getaddrinfo(hostPort.substr(0, colon).c_str(), hostPort.substr(colon + 1).c_str(), &hints,
                    &found) != 0)
        return -1;
    // Just the first address found is tried, which is enough for the numeric addresses used here.
    int s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s >= 0 && connect(s, found->ai_addr, found->ai_addrlen) != 0) {
        close(s);
        s = -1;
    }
    freeaddrinfo(found);
    return s;
}

// Bytes until an EOT, at most ms; what came.
std::string ReadReply(int s, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.empty() || got.back() != '\x04') {
        // The time left is worked out anew on each turn, so bytes that trickle in share one limit
        // instead of each starting a new one.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{s, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char b[256];
        const ssize_t n = recv(s, b, sizeof b, 0);
        // 0 means the other side closed. What came so far is still returned, so a cut-off reply
        // shows up in the caller's comparison.
        if (n <= 0)
            break;
        got.append(b, static_cast<size_t>(n));
    }
    return got;
}

bool Send(int s, const std::string& bytes) {
    // With MSG_NOSIGNAL, writing to a connection the simulator has closed makes this return false;
    // otherwise SIGPIPE could end the whole test program. A partial write counts as a failure too.
    return send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

TEST(SimListen, PortZeroPrintsTheRealPortAndClientsTakeTurns) {
    TempDir dir;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one being
    // unused.
    SimProcess sim({"--fast", "--verbose", "--listen", "127.0.0.1:0"}, VELK_PLC_SIM_PATH,
                   dir.File("sim.log"));
    const std::string name = sim.Path();
    ASSERT_EQ(name.rfind("127.0.0.1:", 0), 0u) << name;
    EXPECT_NE(name, "127.0.0.1:0") << "the port the system picked is printed";

    const int first = Connect(name);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(Send(first, kPlcTypeRequest));
    EXPECT_EQ(ReadReply(first, 5000), kPlcTypeReply);

    // The second is accepted by the system but waits its turn: its request
    // is not read while the first is served.
    const int second = Connect(name);
    ASSERT_GE(second, 0);
    // Sent before the first client's next request, so a simulator that read from both would have
    // this one at hand already.
    ASSERT_TRUE(Send(second, kPlcTypeRequest));
    ASSERT_TRUE(Send(first, kPlcTypeRequest));
    EXPECT_EQ(ReadReply(first, 5000), kPlcTypeReply);
    // The two are the first client's; had the second been served as well, the log would show
    // three.
    EXPECT_EQ(sim.LogCount("request \"j\""), 2) << "the waiting client was served";

    // Half a request, then gone: the next client starts afresh.
    ASSERT_TRUE(Send(first, "\x02yC"));
    close(first);
    // The second client's request has been queued since before the half one was sent. Its reply
    // can come only after the first has left, and only if the stray "yC" was not put in front of
    // it.
    EXPECT_EQ(ReadReply(second, 5000), kPlcTypeReply);
    // The checksum is the low byte of the sum of the characters: 79 + 43 + 46 + 46 = 148 in hex,
    // which leaves 48.
    ASSERT_TRUE(Send(second, "\x02yCFF48\x03"));  // connect
    EXPECT_EQ(ReadReply(second, 5000).substr(0, 2), "\x06y");
    close(second);
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(SimListen, AnAddressThatCannotBeServedEndsWithTheReason) {
    TempDir dir;
    // Kept running to the end of the test, so its port is in use when the first case asks for the
    // same address.
    SimProcess taken({"--fast", "--listen", "127.0.0.1:0"});
    ASSERT_FALSE(taken.Path().empty());
    struct Case {
        std::string address;
        int status;
        std::string says;
    } cases[] = {
        {taken.Path(), 1, "cannot listen on " + taken.Path()},
        {"127.0.0.1:65536", 2, "--listen: port takes a whole number from 0 to 65535"},
        {"127.0.0.1", 2, "--listen takes HOST:PORT"},
        {"::1:0", 2, "--listen takes an IPv6 host in brackets"},
    };
    // Status 1 stands for a well-formed address that cannot be served, 2 for an option that is
    // refused as written.
    for (const Case& c : cases) {
        SimProcess sim({"--fast", "--listen", c.address}, VELK_PLC_SIM_PATH, dir.File("err"));
        EXPECT_TRUE(sim.Path().empty()) << c.address;
        EXPECT_EQ(sim.Stop(0), c.status) << c.address;
        EXPECT_EQ(sim.LogCount("velk-plc-sim: " + c.says), 1) << c.address;
    }
}

// socat's null-modem pair of ptys: A and B, as two serial ports cabled together.
class NullModemPair {
  public:
    // Returns as soon as socat is forked, before the links exist, so Ready must succeed before A
    // or B is opened.
    explicit NullModemPair(const TempDir& dir) : a_(dir.File("A")), b_(dir.File("B")) {
        pid_ = fork();
        if (pid_ == 0) {
            // raw matters because the frames hold control bytes: a terminal in its usual mode
            // takes 0x03 as interrupt and 0x04 as end of file. echo=0 keeps a side from getting
            // its own bytes back.
            const std::string left = "pty,raw,echo=0,link=" + a_;
            const std::string right = "pty,raw,echo=0,link=" + b_;
            execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
            // Reached only if socat could not be run. _exit leaves the child without flushing
            // buffers or running exit handlers copied from the test program.
            _exit(127);
        }
    }
    ~NullModemPair() { End(); }
    // Both ends are there (socat made its links), at most ms.
    bool Ready(int ms) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        struct stat st;
        // stat follows the links, so this waits for the devices behind them and not just for the
        // link names.
        while (stat(a_.c_str(), &st) != 0 || stat(b_.c_str(), &st) != 0) {
            int status = 0;
            // If socat has already ended, for example with 127 because it is not installed, there
            // is no point in waiting out the limit.
            if (waitpid(pid_, &status, WNOHANG) == pid_ ||
                std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits until socat is gone, which takes both devices with it. Clearing pid_ lets the
    // destructor run after an explicit call without signalling again.
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const std::string& A() const { return a_; }
    const std::string& B() const { return b_; }

  private:
    std::string a_, b_;
    pid_t pid_ = -1;
};

TEST(SimPort, ServesAnExistingSerialDeviceToClientAfterClient) {
    TempDir dir;
    NullModemPair pair(dir);
    ASSERT_TRUE(pair.Ready(5000)) << "socat made no null-modem pair (is socat installed?)";
    SimProcess sim({"--fast", "--verbose", "--slot", "3=V2.0", "--port", pair.A()},
                   VELK_PLC_SIM_PATH, dir.File("sim.log"));
    ASSERT_EQ(sim.Path(), pair.A()) << "the first line names the port served";

    RecordingShell shell;
    platform::SteadyClock steady;
    MemorySettings settings;
    int ownerTag = 0;
    const platform::WindowRef owner = &ownerTag;
    // The second round uses a new session and a new port on the same simulator, which must still
    // be serving after the first client disconnected and closed.
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE("client " + std::to_string(client));
        LinkSession link(shell, steady);
        auto p = std::make_unique<CSerialPort>(&settings);
        // The session takes over the port below, so this plain pointer is good only as long as
        // link holds it.
        CSerialPort* port = p.get();
        port->SetDevicePath(pair.B());
        link.port.SetCurrentPort(std::move(p));
        ASSERT_EQ(port->OpenPort(), 1);
        EXPECT_TRUE(CheckPlcType(link, owner));
        EXPECT_EQ(ConnectPlc(link, owner), LinkResult::Success);
        EXPECT_EQ(QueryModuleVersion(link, owner, 3, VersionReport::Shown), 2);
        EXPECT_EQ(ModuleVersionText(link.linkBuffer), "V2.0");
        EXPECT_TRUE(DisconnectPlc(link, owner));
        EXPECT_EQ(port->ClosePort(), 1);
    }
    EXPECT_TRUE(shell.boxes.empty());

    // The device itself gone (the pair ended): nothing more to serve, and
    // that is no success.
    pair.End();
    // No signal asks for this stop: the simulator ends by itself with 1, unlike the 0 that SIGTERM
    // gives in the TCP test.
    EXPECT_EQ(sim.Stop(0), 1);
    EXPECT_EQ(sim.LogCount("velk-plc-sim: " + pair.A() + " has gone away"), 1);
}

TEST(SimPort, WhatIsNoSerialDeviceIsRefused) {
    TempDir dir;
    const std::string missing = dir.File("nothing");
    // One device exists but is no terminal, the other does not exist; both must be refused with a
    // message that names the device.
    for (const std::string& device : {std::string("/dev/null"), missing}) {
        SimProcess sim({"--fast", "--port", device}, VELK_PLC_SIM_PATH, dir.File("err"));
        EXPECT_TRUE(sim.Path().empty()) << device;
        EXPECT_EQ(sim.Stop(0), 1) << device;
        EXPECT_EQ(sim.LogCount(device), 1) << device;
    }
    SimProcess both({"--port", "/dev/null", "--link", dir.File("x")}, VELK_PLC_SIM_PATH,
                    dir.File("err"));
    // /dev/null alone would end with 1, so 2 shows that the clash of options is what gets
    // reported.
    EXPECT_EQ(both.Stop(0), 2);
    EXPECT_EQ(both.LogCount("--link excludes --port"), 1);
}

}  // namespace
}  // namespace velk::test
