// velk-frame through the network ports: write, verify, read and monitor
// through socket:// to velk-plc-sim --listen, and through socket:// and
// rfc2217:// to ser2net in front of velk-plc-sim's pty; and what it refuses.

#ifdef VELK_FRAME_PATH

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/link/sim_process.h"
#include "e2e/port/ser2net_process.h"
#include "port/net_port.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

using Kind = Ser2netProcess::Kind;

// Who serves the PLC over TCP.
enum class Peer { Listen, Ser2netRaw, Ser2netRfc2217 };

// Writes a file whose frames 0 to frames - 1 are named F0, F1 and so on, each with the same text
// as its first segment. The text must fit one segment's data area, as its length is not checked
// here. The file name comes from the count alone: 5 frames give f5.frm, so a second call with the
// same count and directory writes to the same path.
std::string FramesFile(const TempDir& dir, int frames, const char* text) {
    Image w;
    ResetToDefaults(w);
    w.SetU8(doc::kStation, 9);
    for (int n = 0; n < frames; ++n) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName("F" + std::to_string(n));
        r.SetDirection(1);
        uint8_t* s = r.data() + rec::kSegments;
        // The whole segment is zeroed first, so only the type, the text and its length are set in
        // it.
        std::memset(s, 0, kSegmentSize);
        s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
        std::memcpy(s + rec::kSegData, text, std::strlen(text));
        s[rec::kSegSize] = static_cast<uint8_t>(std::strlen(text));
        r.StoreTo(w, n);
    }
    RecordingShell shell;
    const std::string path = dir.File("f" + std::to_string(frames) + ".frm");
    EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
    return path;
}

class NetCli : public ::testing::TestWithParam<Peer> {
  protected:
    // Has to run before Frame, because address is empty until it has. GTEST_SKIP and the ASSERT
    // macros return from this function only, so a test must look at IsSkipped() itself before it
    // goes on.
    void Start(std::vector<std::string> simArgs) {
        if (GetParam() == Peer::Listen) {
            // Port 0 lets the system pick a free port, so runs side by side do not collide.
            simArgs.insert(simArgs.end(), {"--listen", "127.0.0.1:0"});
        } else if (!Ser2netInstalled()) {
            GTEST_SKIP() << kNoSer2net;
        }
        // The simulator comes first in both arrangements: ser2net needs the path of its pty for
        // the config it is started with.
        sim = std::make_unique<SimProcess>(std::move(simArgs), VELK_PLC_SIM_PATH,
                                           dir.File("sim.log"));
        ASSERT_FALSE(sim->Path().empty());
        if (GetParam() == Peer::Listen) {
            address = "socket://" + sim->Path();  // it prints HOST:PORT
            return;
        }
        server = std::make_unique<Ser2netProcess>(
            GetParam() == Peer::Ser2netRaw ? Kind::Raw : Kind::Rfc2217, sim->Path());
        ASSERT_TRUE(server->Ready()) << server->Log();
        address = server->Address();
    }
    CliRun Frame(const std::string& words) {
        return RunCli(dir, FrameCommand(VELK_FRAME_PATH) + " --port " + address + " " + words);
    }
    // The server goes away: ser2net, or the simulator itself.
    void CutServer() {
        // server is null for Peer::Listen, where the simulator is itself the TCP peer. With
        // ser2net only that process is killed, and the simulator behind it keeps running.
        if (server)
            server->Stop();
        else
            sim->Stop(SIGKILL);
    }

    // Members are destroyed in reverse order: ser2net is stopped first, then the simulator goes,
    // and the directory that holds sim.log goes last.
    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netProcess> server;
    std::string address;
};

TEST_P(NetCli, WriteVerifyReadAndMonitor) {
    // The traffic is there for the monitor at the end of the test. At 50 a second, the three
    // frames it asks for take about 60 ms.
    Start({"--fast", "--slot", "3", "--traffic", "3:232:rate=50/s,size=4..8"});
    if (IsSkipped())
        return;
    const std::string file = FramesFile(dir, 5, "HELLO");
    CliRun w = Frame("write --slot 3 --verify " + file);
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_NE(w.out.find("Transfer Frame Data: Completed."), std::string::npos) << w.out;

    CliRun v = Frame("verify --slot 3 " + file);
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out, "");

    // The round trip: what was written is read back into a second file, and diff, which needs no
    // port, must find the two equal.
    const std::string back = dir.File("back.frm");
    CliRun r = Frame("read --slot 3 --channel 232 " + back);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    CliRun d = RunCli(dir, FrameCommand(VELK_FRAME_PATH) + " diff " + file + " " + back);
    EXPECT_EQ(d.status, 0) << d.out;

    CliRun m = Frame("monitor --slot 3 --frames 3");
    EXPECT_EQ(m.status, 0) << m.err;
    int rows = 0;
    // Counts line ends, so three frames must give exactly three lines; a heading or a stray
    // message on stdout would make it four.
    for (size_t at = m.out.find('\n'); at != std::string::npos; at = m.out.find('\n', at + 1))
        ++rows;
    EXPECT_EQ(rows, 3) << m.out;
    EXPECT_NE(m.out.find("Transmission\tUser defined\t"), std::string::npos) << m.out;
}

// The server goes away in the middle of a paced write: the command ends at
// once with the editor's message and a line naming the address.
TEST_P(NetCli, AServerThatGoesMidTransferEndsTheCommand) {
    // Without --fast, and with 20 frames to send, the transfer is still under way when the server
    // is cut.
    Start({"--slot", "2", "--verbose"});
    if (IsSkipped())
        return;
    const std::string file = FramesFile(dir, 20, "HELLO");
    const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    // Frame returns only when the command has ended, but here the server must be cut while it
    // runs, so the test forks the command itself.
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with 126 if its output cannot be redirected and 127 if the program
        // cannot be run, so neither passes for the expected status 1. _exit keeps it from flushing
        // stdio buffers inherited from the test or running the test's exit handlers.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(126);
        execl(VELK_FRAME_PATH, VELK_FRAME_PATH, "--port", address.c_str(), "write", "--slot", "2",
              "--frames", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Cutting only after block writes show in the simulator's log makes this a loss in
    // mid-transfer, not a failed connect.
    ASSERT_TRUE(sim->WaitForLog("(block-write)", 3));
    CutServer();
    int status = 0;
    // The child must have ended before err.txt and out.txt are read, or they could still be
    // incomplete.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The whole of stderr is compared, so an extra line fails too. "Reponse" is spelled as the
    // program prints it and has to stay that way here.
    EXPECT_EQ(Slurp(err), "Communication Error: No Reponse\nvelk-frame: " + address +
                              ": the line hung up; nothing more could be sent\n");
    EXPECT_EQ(Slurp(out).find("Completed."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Peers, NetCli,
                         ::testing::Values(Peer::Listen, Peer::Ser2netRaw, Peer::Ser2netRfc2217),
                         [](const ::testing::TestParamInfo<Peer>& p) {
                             // The suffix gives names such as
                             // Peers/NetCli.WriteVerifyReadAndMonitor/SocketToListen. Names must
                             // be unique within the suite, so a new Peer needs a case of its own:
                             // default already serves Ser2netRfc2217.
                             switch (p.param) {
                                 case Peer::Listen:
                                     return std::string("SocketToListen");
                                 case Peer::Ser2netRaw:
                                     return std::string("SocketToSer2net");
                                 default:
                                     return std::string("Rfc2217ToSer2net");
                             }
                         });

// ser2net keeps the device at 9600 until the client asks for the loader
// line: after the open the pty is at 38400, and the simulator answers.
TEST(NetPortSer2net, AnRfc2217OpenPutsTheDeviceAt38400) {
    if (!Ser2netInstalled())
        GTEST_SKIP() << kNoSer2net;
    SimProcess sim({"--fast"});
    ASSERT_FALSE(sim.Path().empty());
    Ser2netProcess server(Kind::Rfc2217, sim.Path());
    ASSERT_TRUE(server.Ready()) << server.Log();
    CNetPort port(server.Address());
    ASSERT_EQ(port.OpenPort(), 1) << port.OpenError();
    // A second descriptor on the same pty sees the line settings ser2net applied, while port still
    // holds its connection. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = ::open(sim.Path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    // Eight data bits, no parity, one stop bit and no hardware flow control.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
}

// ser2net serves one client: a second one is told so and closed, which the
// connect finds at once as a line hung up.
TEST(NetPortSer2net, ADeviceServerHoldingAnotherClientEndsTheConnect) {
    if (!Ser2netInstalled())
        GTEST_SKIP() << kNoSer2net;
    TempDir dir;
    SimProcess sim({"--fast"});
    ASSERT_FALSE(sim.Path().empty());
    Ser2netProcess server(Kind::Raw, sim.Path());
    ASSERT_TRUE(server.Ready()) << server.Log();
    std::string error;
    // This connection occupies the server and is closed only after the command has finished;
    // closed earlier, it would leave the server free to accept the command.
    const net::SocketHandle first = net::Connect("127.0.0.1", server.Port(), 2000, error);
    ASSERT_NE(first, net::kNoSocket) << error;
    const CliRun r =
        RunCli(dir, FrameCommand(VELK_FRAME_PATH) + " --port " + server.Address() + " connect");
    net::Close(first);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Communication Error: No Reponse\nvelk-frame: " + server.Address() +
                         ": the line hung up; nothing more could be sent\n");
    EXPECT_EQ(r.out, "");
}

TEST(NetPortCli, RefusesWhatItCannotReach) {
    TempDir dir;
    uint16_t closed = 0;
    std::string error;
    // Listening on port 0 yields a free port number in closed, and closing the socket at once
    // leaves nobody there, so a connect to it is refused.
    net::Close(net::Listen("127.0.0.1", closed, error));
    const std::string closedAddress = "socket://127.0.0.1:" + std::to_string(closed);
    struct Case {
        std::string port;
        int status;
        std::string err;
    };
    // The first two addresses are well formed but cannot be reached, which is status 1. The last
    // two are rejected as written, which is status 2, a usage error. Names under .invalid are
    // reserved and never resolve.
    const Case cases[] = {
        {closedAddress, 1,
         "Communication Error: Failed to open port.\nvelk-frame: " + closedAddress +
             ": cannot be opened: Connection refused\n"},
        {"rfc2217://no-such-host.invalid:2217", 1,
         "Communication Error: Failed to open port.\nvelk-frame: "
         "rfc2217://no-such-host.invalid:2217: cannot be opened: "},
        {"telnet://127.0.0.1:23", 2,
         "velk-frame: --port takes telnet://127.0.0.1:23 for a network port, but unknown scheme "
         "\"telnet\" (socket://HOST:PORT or rfc2217://HOST:PORT)\n"},
        {"socket://127.0.0.1", 2,
         "velk-frame: --port takes socket://127.0.0.1 for a network port, but no port after the "
         "host (HOST:PORT)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const CliRun r = RunCli(
            dir, FrameCommand(VELK_FRAME_PATH) + " --port " + Quote(c.port) + " version --slot 0");
        EXPECT_EQ(r.status, c.status) << r.err;
        // Only the beginning is compared, because the reason a host name does not resolve is
        // worded by the system; that case's text stops just before it.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_FRAME_PATH
