// The port contract on the ports that run without hardware: the in-process
// PLC, the USB port on a stand-in USB stack, and the network ports over
// loopback TCP to the in-process PLC (the COM port on a pty, and the network
// ports through ser2net, are in tests/e2e/port).

#include <chrono>
#include <memory>
#include <thread>

#include "port/net_port.h"
#include "port/usb_port.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "sim_usb_backend.h"
#include "support/core/port_contract.h"
#include "support/core/tcp_plc_server.h"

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

// The contract over loopback TCP: real sockets, the in-process PLC.
struct NetRig : PortRig {
    explicit NetRig(TcpPlcServer::Mode mode) : PortRig(clock), server(mode) {
        auto p = std::make_unique<CNetPort>(server.Address());
        net = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~NetRig() override { DropPort(); }
    void Pause() override {
        if (!net->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int PeerRequests() const override { return server.Requests(); }
    std::string Unavailable() const override {
        return server.Listening() ? "" : "no loopback listener";
    }
    bool CutPeer() override {
        server.DropClient();
        return true;
    }
    platform::SteadyClock clock;
    TcpPlcServer server;
    CNetPort* net = nullptr;
};

INSTANTIATE_TEST_SUITE_P(
    Ports, PortContract,
    ::testing::Values(
        PortRigParam{"InProcess", [] { return std::make_unique<InProcessRig>(); }},
        PortRigParam{"Usb", [] { return std::make_unique<UsbRig>(); }},
        PortRigParam{"Socket", [] { return std::make_unique<NetRig>(TcpPlcServer::Mode::Raw); }},
        PortRigParam{"Rfc2217",
                     [] { return std::make_unique<NetRig>(TcpPlcServer::Mode::Rfc2217); }}),
    PortRigName);

}  // namespace
}  // namespace velk::test
