// The port contract on the ports that run without hardware: the in-process
// PLC and the USB port on a stand-in USB stack (the COM port on a pty is in
// tests/e2e/port).

#include <memory>

#include "port/usb_port.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "sim_usb_backend.h"
#include "support/core/port_contract.h"

namespace velk::test {
namespace {

struct InProcessRig : PortRig {
    InProcessRig() : PortRig(clock) {
        link.port.SetCurrentPort(std::make_unique<sim::InProcessPort>(plc, clock));
    }
    ~InProcessRig() override { DropPort(); }
    void Pause() override { clock.SleepMs(1); }
    int PeerRequests() const override { return static_cast<int>(plc.History().size()); }
    platform::FakeClock clock;
    sim::PlcSimulator plc;
};

struct UsbRig : PortRig {
    UsbRig() : PortRig(clock), backend(std::make_shared<SimUsbBackend>(plc)) {
        link.port.SetCurrentPort(
            std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, nullptr));
        Port().ConfigurePort(PortSettings{});
    }
    ~UsbRig() override { DropPort(); }
    void Pause() override { clock.SleepMs(1); }
    int PeerRequests() const override { return static_cast<int>(plc.History().size()); }
    platform::FakeClock clock;
    sim::PlcSimulator plc;
    std::shared_ptr<SimUsbBackend> backend;
};

INSTANTIATE_TEST_SUITE_P(
    Ports, PortContract,
    ::testing::Values(PortRigParam{"InProcess", [] { return std::make_unique<InProcessRig>(); }},
                      PortRigParam{"Usb", [] { return std::make_unique<UsbRig>(); }}),
    PortRigName);

}  // namespace
}  // namespace velk::test
