// The link layer through the real CSerialPort to velk-plc-sim on a pty.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

class SerialLink : public ::testing::Test {
  protected:
    // Connects app to a fresh simulator started with args (--fast and
    // --verbose are added: its log tells what it got and sent).
    void Start(std::vector<std::string> args, platform::Clock* clock = nullptr) {
        args.push_back("--fast");
        args.push_back("--verbose");
        sim.reset();
        sim = std::make_unique<SimProcess>(args, VELK_PLC_SIM_PATH, log.File("sim.log"));
        ASSERT_FALSE(sim->Path().empty()) << "velk-plc-sim did not start";
        app = std::make_unique<LinkSession>(shell, clock ? *clock : steady);
        auto p = std::make_unique<CSerialPort>(&settings);
        port = p.get();
        port->SetDevicePath(sim->Path());
        app->port.SetCurrentPort(std::move(p));
        ASSERT_EQ(port->OpenPort(), 1);
    }
    LinkResult Ask(const std::string& chars) { return Exchange(*app, owner, chars); }

    TempDir log;
    RecordingShell shell;
    platform::SteadyClock steady;
    MemorySettings settings;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LinkSession> app;
    CSerialPort* port = nullptr;
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;
};

TEST_F(SerialLink, ConnectVersionStartStopLoopback) {
    ASSERT_NO_FATAL_FAILURE(Start({"--cpu", "redundant", "--slot", "3=V3.1", "--slot", "5=V2.0"}));
    EXPECT_EQ(ConnectPlc(*app, owner), LinkResult::Success);
    EXPECT_TRUE(SelectCpu(*app, owner, kCpuB));
    EXPECT_EQ(QueryModuleVersion(*app, owner, 3, VersionReport::Shown), 3);
    EXPECT_EQ(QueryModuleVersion(*app, owner, 5, VersionReport::Shown), 2);
    EXPECT_EQ(ModuleVersionText(app->linkBuffer), "V2.0");
    EXPECT_EQ(Ask("z30300"), LinkResult::Success);      // start RS-232C, slot 3
    EXPECT_EQ(Ask("z10301"), LinkResult::Success);      // stop RS-422
    EXPECT_EQ(Ask("z10302"), LinkResult::Success);      // loopback RS-232C
    EXPECT_EQ(Ask("z10400"), LinkResult::NakReceived);  // empty slot
    EXPECT_EQ(GetNakCode(app->linkBuffer), 0xDC);
    EXPECT_TRUE(DisconnectPlc(*app, owner));
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(SerialLink, FaultsThroughThePty) {
    ASSERT_NO_FATAL_FAILURE(
        Start({"--slot", "0=V3.1", "--fault", "split:size=1,on=plc-type", "--fault",
               "nak:code=0x4B,on=connect", "--fault", "wrong-echo:on=disconnect", "--fault",
               "overlong:bytes=400,on=version", "--fault", "checksum-with-ack:on=start", "--fault",
               "zero-chunk:on=stop", "--fault", "bad-checksum:on=loopback",
               // Long enough that a loaded machine still reads the 0x00 chunk on
               // its own: joined to the reply it would drop the reply as well.
               "--chunk-gap", "25"}));
    EXPECT_TRUE(CheckPlcType(*app, owner));  // arrives byte by byte
    EXPECT_EQ(Ask("j"), LinkResult::Success);
    EXPECT_EQ(Ask("yCFF"), LinkResult::NakReceived);
    EXPECT_EQ(GetNakCode(app->linkBuffer), 0x4B);
    EXPECT_EQ(Ask("yDFF"), LinkResult::WrongCommand);
    EXPECT_EQ(Ask("rs0004000C"), LinkResult::NoEot);
    EXPECT_EQ(Ask("rs0004000C"), LinkResult::Success);  // in step again
    EXPECT_EQ(Ask("z30000"), LinkResult::Success);
    EXPECT_EQ(Ask("z10000"), LinkResult::Success);
    EXPECT_EQ(Ask("z10002"), LinkResult::BadChecksum);
}

TEST_F(SerialLink, NoReplyTimesOutOnTheRealClock) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", "no-reply"}));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 4000);  // the limit is a lower bound, not a speed figure
    EXPECT_EQ(Ask("j"), LinkResult::Success);
}

TEST_F(SerialLink, SimulatorKilledWhileAReplyIsPending) {
    // A FakeClock keeps the 4 s limit cheap: after the hang-up every wait fails at once.
    platform::FakeClock fake;
    ASSERT_NO_FATAL_FAILURE(Start(
        {"--fault", "slow:delay=3000", "--fault", "split:size=2,on=connect", "--chunk-gap", "1000"},
        &fake));
    // Killed once the request is in and its reply waits out the delay.
    std::thread killer([this] {
        EXPECT_TRUE(sim->WaitForLog("request \"j"));
        sim->Stop(SIGKILL);
    });
    EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
    killer.join();
    uint8_t buf[256];
    int32_t err = 0;
    EXPECT_EQ(port->ReadData(buf, 256, &err, 0), 0);
    EXPECT_GT(port->SendData(reinterpret_cast<const uint8_t*>("x"), 1, 0), -1);
    EXPECT_EQ(port->ClosePort(), 1);
    // Closed after the hang-up (the editor's line-lost state), the line stays
    // gone: an exchange from a dialog still open fails at once, not after 4 s.
    err = 0;
    EXPECT_EQ(port->ReadData(buf, 256, &err, 0), 0);
    EXPECT_EQ(err, kLineGone);
    const int64_t before = fake.NowMs();
    EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
    EXPECT_LT(fake.NowMs() - before, 10);
    // A new open is a new line.
    Start({});
    err = 0;
    EXPECT_EQ(port->ReadData(buf, 256, &err, 0), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(SerialLink, SimulatorKilledMidReply) {
    platform::FakeClock fake;
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", "split:size=3", "--chunk-gap", "1000"}, &fake));
    // Killed in the gap after the first chunk.
    std::thread killer([this] {
        EXPECT_TRUE(sim->WaitForLog("velk-plc-sim: tx 3: "));
        sim->Stop(SIGKILL);
    });
    // The first three bytes came, the rest never will.
    EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
    killer.join();
    EXPECT_EQ(app->linkBuffer[1], 'j');  // still the request
}

// The simulator serves with a blocking read: a stop must still end it at once,
// whatever it waits for. A simulator that does not stop is killed after 5 s
// and then reports the kill instead of a clean exit.
TEST_F(SerialLink, SigintAndSigtermStopTheSimulatorWhileAClientIsConnected) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* sent;  // written just before the signal, without waiting for a reply
        const char* seen;  // the simulator's log line that says it has taken what was sent
    } cases[] = {
        {"idle after an exchange", {}, "", ""},
        {"half a request read", {}, "\x02j", "velk-plc-sim: rx "},
        {"a delayed reply pending", {"--fault", "slow:delay=3000"}, "\x02j6A\x03", "request \"j"},
    };
    for (int sig : {SIGINT, SIGTERM}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
            ASSERT_NO_FATAL_FAILURE(Start(c.args));
            if (c.args.empty()) {
                ASSERT_EQ(Ask("j"), LinkResult::Success);
            }
            const std::string sent = c.sent;
            if (!sent.empty()) {
                const int before = sim->LogCount(c.seen);
                port->SendData(reinterpret_cast<const uint8_t*>(sent.data()),
                               static_cast<int32_t>(sent.size()), 0);
                ASSERT_TRUE(sim->WaitForLog(c.seen, before + 1));
            }
            std::atomic<bool> stopped{false};
            const pid_t pid = sim->Pid();
            std::thread watchdog([&] {
                for (int i = 0; i < 500 && !stopped; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!stopped)
                    kill(pid, SIGKILL);
            });
            EXPECT_EQ(sim->Stop(sig), 0);
            stopped = true;
            watchdog.join();
            port->ClosePort();
        }
    }
}

TEST_F(SerialLink, ClientHangUpAndTheNextClient) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_EQ(Ask("j"), LinkResult::Success);
    // Leave in the middle of a request: the simulator forgets the half it got.
    port->SendData(reinterpret_cast<const uint8_t*>("\x02yC"), 3, 0);
    EXPECT_EQ(port->ClosePort(), 1);
    ASSERT_TRUE(sim->WaitForLog("client left"));
    ASSERT_EQ(port->OpenPort(), 1);
    EXPECT_EQ(Ask("yCFF"), LinkResult::Success);
    EXPECT_EQ(Ask("j"), LinkResult::Success);
}

TEST_F(SerialLink, LateReplyNeverReachesTheNextClient) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", "slow:delay=600,on=plc-type"}));
    BuildRequest(*app, "j");
    SendRequest(*app);
    ASSERT_TRUE(sim->WaitForLog("(plc-type)"));
    port->ClosePort();  // leave before the reply comes
    ASSERT_TRUE(sim->WaitForLog("client left"));
    ASSERT_EQ(port->OpenPort(), 1);
    // Without care the PLC-type reply would arrive here and fail this exchange.
    EXPECT_EQ(Ask("yCFF"), LinkResult::Success);
    // Nor later: the simulator has let it go.
    ASSERT_TRUE(sim->WaitForLog("late reply dropped"));
    EXPECT_EQ(Ask("yDFF"), LinkResult::Success);
    EXPECT_EQ(sim->LogCount("velk-plc-sim: tx "), 2) << "the late reply was never sent";
}

// What only a real device does; the common contract is comm_port_contract_test.cpp.
// The device is held, not a name: a second port is refused under the name
// the first used, a symlink to it or the device's own path, saying why, and
// the device is free again once the first lets go.
TEST_F(SerialLink, DeviceHeldElsewhereOrMissingFailsTheOpen) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    TempDir dir;
    const std::string link = dir.File("plc");
    ASSERT_EQ(symlink(sim->Path().c_str(), link.c_str()), 0);
    const std::pair<std::string, std::string> names[] = {
        {sim->Path(), sim->Path()}, {sim->Path(), link}, {link, sim->Path()}, {link, link}};
    for (const auto& [first, second] : names) {
        SCOPED_TRACE(first + " held, " + second + " asked");
        port->ClosePort();
        port->SetDevicePath(first);
        ASSERT_EQ(port->OpenPort(), 1) << port->OpenError();
        CSerialPort other(&settings);
        other.SetDevicePath(second);
        EXPECT_EQ(other.OpenPort(), 0);  // no sharing
        EXPECT_FALSE(other.IsPortOpen());
        EXPECT_EQ(other.OpenError(), kPortInUseText);
        port->ClosePort();
        EXPECT_EQ(other.OpenPort(), 1) << other.OpenError();
    }

    CSerialPort missing(&settings);
    missing.SetDevicePath("/dev/velk-no-such-port");
    EXPECT_EQ(missing.OpenPort(), 0);
    EXPECT_FALSE(missing.IsPortOpen());
    EXPECT_NE(missing.OpenError(), kPortInUseText);
}

TEST_F(SerialLink, ReplacingTheCurrentPortClosesTheOldOne) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    // The device is free again once the slot has let go of the old port.
    app->port.SetCurrentPort(std::make_unique<CSerialPort>(&settings));
    CSerialPort again(&settings);
    again.SetDevicePath(sim->Path());
    EXPECT_EQ(again.OpenPort(), 1);
}

TEST_F(SerialLink, ComNumberMapsToADevice) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    MemorySettings s;
    ::unsetenv("VELK_COM8");
    EXPECT_EQ(ComDevicePath(1, &s), "/dev/ttyS0");
    EXPECT_EQ(ComDevicePath(8, nullptr), "/dev/ttyS7");
    s.SetValue("Ports", "COM8", "/dev/ttyUSB3");
    EXPECT_EQ(ComDevicePath(8, &s), "/dev/ttyUSB3");
    ::setenv("VELK_COM8", sim->Path().c_str(), 1);
    EXPECT_EQ(ComDevicePath(8, &s), sim->Path());

    // COM8 is index 7: the port opens the simulator through the mapping.
    port->ClosePort();
    CSerialPort com8(&s);
    com8.ConfigurePort(PortSettings{7, {}});
    EXPECT_EQ(com8.DevicePath(), sim->Path());
    EXPECT_EQ(com8.OpenPort(), 1);
    ::unsetenv("VELK_COM8");
}

TEST(PlcSimProgram, LinkIsMadeAndRemovedOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        const std::string link = dir.File("plc");
        SimProcess sim({"--fast", "--link", link});
        ASSERT_FALSE(sim.Path().empty());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Path());
        EXPECT_EQ(sim.Stop(sig), 0) << sig;
        struct stat st;
        EXPECT_NE(lstat(link.c_str(), &st), 0) << sig;
    }
}

TEST(PlcSimProgram, LinkNeverReplacesARegularFile) {
    TempDir dir;
    const std::string path = dir.File("precious");
    { std::ofstream(path) << "keep"; }
    SimProcess sim({"--fast", "--link", path});
    EXPECT_TRUE(sim.Path().empty());
    EXPECT_EQ(sim.Stop(0), 1);
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST(PlcSimProgram, BadOptionsAndHelp) {
    SimProcess bad({"--fault", "lost"});
    EXPECT_TRUE(bad.Path().empty());
    EXPECT_EQ(bad.Stop(0), 2);
    SimProcess help({"--help"});
    EXPECT_EQ(help.Path().rfind("usage: velk-plc-sim", 0), 0u);
    EXPECT_EQ(help.Stop(0), 0);
}

}  // namespace
}  // namespace velk::test
