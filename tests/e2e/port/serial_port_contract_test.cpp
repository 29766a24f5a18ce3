// The port contract on CSerialPort over a pty to velk-plc-sim.

#include <chrono>
#include <memory>
#include <thread>

#include "e2e/link/sim_process.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/port_contract.h"

namespace velk::test {
namespace {

// Supplies the shared port contract tests with a CSerialPort opened on the simulator's pty. The
// link owns the port, while the rig keeps a plain pointer to it for waiting.
struct SerialRig : PortRig {
    SerialRig() : PortRig(clock), sim({"--fast"}) {
        auto p = std::make_unique<CSerialPort>(&settings);
        p->SetDevicePath(sim.Path());
        serial = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    // The port holds a pointer to settings, a member destroyed before the base's link, so it is
    // dropped here first.
    ~SerialRig() override { DropPort(); }
    void Pause() override {
        // Without the sleep, a wait that returns early would make a polling caller spin.
        if (!serial->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::SteadyClock clock;
    SimProcess sim;
    MemorySettings settings;
    CSerialPort* serial = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Ports, PortContract,
                         ::testing::Values(PortRigParam{
                             "Serial", [] { return std::make_unique<SerialRig>(); }}),
                         PortRigName);

}  // namespace
}  // namespace velk::test
