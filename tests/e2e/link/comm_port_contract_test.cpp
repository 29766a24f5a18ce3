// One contract for every CCommPort: the in-process port and CSerialPort on a
// pty to velk-plc-sim must behave alike where the link layer relies on them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "e2e/link/sim_process.h"
#include "platform/clock.h"
#include "port/serial_port.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"

namespace velk::test {
namespace {

// A port under test and what it needs to live.
struct PortRig {
    virtual ~PortRig() = default;
    virtual CCommPort& Port() = 0;
    // Lets time pass for replies in flight (real or fake).
    virtual void Pause() = 0;
    int32_t blockSize = 7;
};

struct InProcessRig : PortRig {
    InProcessRig() : plc(Config()), port(plc, clock, &blockSize) {}
    static sim::PlcConfig Config() {
        sim::PlcConfig c;
        c.modules = {{0, "V3.1"}};
        return c;
    }
    CCommPort& Port() override { return port; }
    void Pause() override { clock.SleepMs(1); }
    platform::FakeClock clock;
    sim::PlcSimulator plc;
    sim::InProcessPort port;
};

struct SerialRig : PortRig {
    SerialRig() : sim({"--fast"}), port(&settings, &blockSize) { port.SetDevicePath(sim.Path()); }
    CCommPort& Port() override { return port; }
    void Pause() override {
        if (!port.WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SimProcess sim;
    MemorySettings settings;
    CSerialPort port;
};

using RigFactory = std::function<std::unique_ptr<PortRig>()>;

class PortContract : public ::testing::TestWithParam<std::pair<const char*, RigFactory>> {
  protected:
    void SetUp() override { rig = GetParam().second(); }
    CCommPort& port() { return rig->Port(); }

    // Sends chars framed as a request and collects the reply up to its EOT.
    std::string RoundTrip(const std::string& chars) {
        unsigned sum = 0;
        for (unsigned char c : chars)
            sum += c;
        char cs[3];
        std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
        std::string req = "\x02" + chars + cs + "\x03";
        EXPECT_EQ(port().SendData(reinterpret_cast<const uint8_t*>(req.data()),
                                  static_cast<int32_t>(req.size()), 0),
                  static_cast<int32_t>(req.size()));
        std::string reply;
        uint8_t buf[256];
        int32_t err = 0;
        for (int i = 0; i < 3000 && (reply.empty() || reply.back() != '\x04'); ++i) {
            int32_t n = port().ReadData(buf, 256, &err, 0);
            if (n > 0)
                reply.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            else
                rig->Pause();
        }
        return reply;
    }

    std::unique_ptr<PortRig> rig;
};

TEST_P(PortContract, EveryOpenSetsTheBlockSize) {
    EXPECT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(rig->blockSize, 60);
    rig->blockSize = 7;
    EXPECT_EQ(port().OpenPort(), 1);  // already open
    EXPECT_EQ(rig->blockSize, 60);
}

TEST_P(PortContract, AClosedPortMovesNothing) {
    uint8_t buf[16];
    int32_t err = 0;
    EXPECT_EQ(port().SendData(reinterpret_cast<const uint8_t*>("\x02j6A\x03"), 5, 0), 0);
    EXPECT_EQ(port().ReadData(buf, 16, &err, 0), 0);
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(port().ClosePort(), 1);
    EXPECT_EQ(port().ClosePort(), 1);
    EXPECT_EQ(port().SendData(reinterpret_cast<const uint8_t*>("\x02j6A\x03"), 5, 0), 0);
}

TEST_P(PortContract, ReadingAnEmptyQueueReturnsAtOnce) {
    ASSERT_EQ(port().OpenPort(), 1);
    uint8_t buf[256];
    int32_t err = 3;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(port().ReadData(buf, 256, &err, 0), 0);
    // 100 empty polls: generous bound, a blocking read would take seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(err, 3);  // left as the caller set it
    EXPECT_EQ(port().SendData(nullptr, 5, 0), 0);
}

TEST_P(PortContract, ARequestGetsItsReply) {
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(RoundTrip("j"), "\x06j341234\x04");
    EXPECT_EQ(RoundTrip("yCFF"), "\x06y79\x04");
    // Closed and opened again, the port still works.
    port().ClosePort();
    ASSERT_EQ(port().OpenPort(), 1);
    EXPECT_EQ(RoundTrip("j"), "\x06j341234\x04");
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortContract,
    ::testing::Values(
        std::make_pair("InProcess", RigFactory([] { return std::make_unique<InProcessRig>(); })),
        std::make_pair("Serial", RigFactory([] { return std::make_unique<SerialRig>(); }))),
    [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace velk::test
