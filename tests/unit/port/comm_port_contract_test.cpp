// What the link layer relies on from every port, checked on each kind that
// runs without hardware: the in-process PLC and the USB port on a stand-in
// USB stack (the COM port on a pty is checked end to end).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "port/usb_port.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "sim_usb_backend.h"
#include "support/core/recording_shell.h"

namespace velk {
namespace {

struct InProcessRig {
    InProcessRig() : port(std::make_unique<sim::InProcessPort>(plc, clock, &blockSize)) {}
    sim::PlcSimulator plc;
    platform::FakeClock clock;
    test::RecordingShell shell;
    int32_t blockSize = 0;
    std::unique_ptr<CCommPort> port;
};

struct UsbRig {
    UsbRig()
        : backend(std::make_shared<test::SimUsbBackend>(plc)),
          port(std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, nullptr, &blockSize)) {
        port->ConfigurePort(PortSettings{});
    }
    sim::PlcSimulator plc;
    platform::FakeClock clock;
    test::RecordingShell shell;
    int32_t blockSize = 0;
    std::shared_ptr<test::SimUsbBackend> backend;
    std::unique_ptr<CCommPort> port;
};

template <class Rig>
class CommPortContract : public ::testing::Test {
  protected:
    // The PLC-type request, framed as the link frames it.
    std::vector<uint8_t> Request() const { return {0x02, 'j', '6', 'A', 0x03}; }
    Rig rig;
};

using Rigs = ::testing::Types<InProcessRig, UsbRig>;
TYPED_TEST_SUITE(CommPortContract, Rigs);

TYPED_TEST(CommPortContract, OpenSetsTheBlockSizeEveryTime) {
    CCommPort& port = *this->rig.port;
    EXPECT_EQ(port.OpenPort(), 1);
    EXPECT_EQ(this->rig.blockSize, 60);
    this->rig.blockSize = 9;
    EXPECT_EQ(port.OpenPort(), 1);
    EXPECT_EQ(this->rig.blockSize, 60);
}

TYPED_TEST(CommPortContract, ClosedPortMovesNothing) {
    CCommPort& port = *this->rig.port;
    auto request = this->Request();
    uint8_t buffer[256];
    int32_t flag = 0;
    EXPECT_EQ(port.SendData(request.data(), static_cast<int32_t>(request.size()), 0), 0);
    EXPECT_EQ(port.ReadData(buffer, 256, &flag, 0), 0);
    EXPECT_EQ(port.ClosePort(), 1);
    EXPECT_EQ(port.ClosePort(), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(this->rig.plc.History().empty());
}

TYPED_TEST(CommPortContract, ReadNeverWaitsForBytesThatHaveNotCome) {
    CCommPort& port = *this->rig.port;
    ASSERT_EQ(port.OpenPort(), 1);
    uint8_t buffer[256];
    int32_t flag = 0;
    EXPECT_EQ(port.ReadData(buffer, 256, &flag, 0), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(this->rig.clock.NowMs(), 0);
    EXPECT_EQ(port.SendData(nullptr, 5, 0), 0);
}

TYPED_TEST(CommPortContract, AReplyArrivesInReadsOfAtMostTheCapacity) {
    CCommPort& port = *this->rig.port;
    ASSERT_EQ(port.OpenPort(), 1);
    auto request = this->Request();
    EXPECT_EQ(port.SendData(request.data(), static_cast<int32_t>(request.size()), 0),
              static_cast<int32_t>(request.size()));
    std::vector<uint8_t> reply;
    int32_t flag = 0;
    for (int i = 0; i < 100 && (reply.empty() || reply.back() != 0x04); ++i) {
        uint8_t buffer[3];
        int32_t n = port.ReadData(buffer, 3, &flag, 0);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 3);
        reply.insert(reply.end(), buffer, buffer + n);
    }
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply.back(), 0x04);
    EXPECT_EQ(this->rig.plc.History().size(), 1u);
    EXPECT_EQ(flag, 0);
}

}  // namespace
}  // namespace velk
