// The port contract on CSerialPort over a pty to velk-plc-sim, and on the
// network ports through ser2net in front of such a pty.

#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "e2e/link/sim_process.h"
#include "e2e/port/ser2net_process.h"
#include "port/net_port.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/port_contract.h"

namespace velk::test {
namespace {

// Runs the shared PortContract tests on real ports, each with a simulator process at the far end.
// A rig starts its simulator, builds a port on the path or address that gives, and hands the port
// to link.port, keeping a plain pointer for Pause to wait on. CutPeer ends the process at the
// other end of the line, to play a lost connection. The destructors drop the port while the rig's
// own members still exist.
struct SerialRig : PortRig {
    SerialRig() : PortRig(clock), sim({"--fast"}) {
        auto p = std::make_unique<CSerialPort>(&settings);
        p->SetDevicePath(sim.Path());
        // Taken before the move, which leaves p null; the pointer is good as long as link.port
        // holds the port.
        serial = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    // The port was given the address of settings, and settings is destroyed before the base part
    // with link, so the port has to go first.
    ~SerialRig() override { DropPort(); }
    void Pause() override {
        // If the wait returns false at once, the sleep still keeps a polling caller from spinning.
        if (!serial->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool CutPeer() override {
        sim.Stop(SIGKILL);
        return true;
    }
    platform::SteadyClock clock;
    SimProcess sim;
    MemorySettings settings;
    CSerialPort* serial = nullptr;
};

// socket:// to velk-plc-sim --listen.
struct ListenRig : PortRig {
    ListenRig() : PortRig(clock), sim({"--fast", "--listen", "127.0.0.1:0"}) {
        auto p = std::make_unique<CNetPort>("socket://" + sim.Path());
        net = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~ListenRig() override { DropPort(); }
    std::string Unavailable() const override {
        return sim.Path().empty() ? "velk-plc-sim --listen did not start" : "";
    }
    void Pause() override {
        if (!net->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool CutPeer() override {
        sim.Stop(SIGKILL);
        return true;
    }
    platform::SteadyClock clock;
    SimProcess sim;
    CNetPort* net = nullptr;
};

// The network ports through a real ser2net in front of the simulator's pty.
struct Ser2netRig : PortRig {
    explicit Ser2netRig(Ser2netProcess::Kind kind) : PortRig(clock), sim({"--fast"}) {
        // Leaves server and net null, so Skipped() must be asked before Unavailable(), Pause() or
        // CutPeer(), which use them unchecked.
        if (!Ser2netInstalled())
            return;
        server = std::make_unique<Ser2netProcess>(kind, sim.Path());
        auto p = std::make_unique<CNetPort>(server->Address());
        net = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~Ser2netRig() override { DropPort(); }
    std::string Skipped() const override { return Ser2netInstalled() ? "" : kNoSer2net; }
    std::string Unavailable() const override {
        return server->Ready() ? "" : "ser2net did not start: " + server->Log();
    }
    void Pause() override {
        if (!net->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool CutPeer() override {
        // The port's peer is ser2net, so that is what goes; the simulator stays up.
        server->Stop();
        return true;
    }
    platform::SteadyClock clock;
    SimProcess sim;
    std::unique_ptr<Ser2netProcess> server;
    CNetPort* net = nullptr;
};

// Each parameter holds a function and not a rig, so no process starts while the tests are being
// registered.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortContract,
    ::testing::Values(
        PortRigParam{"Serial", [] { return std::make_unique<SerialRig>(); }},
        PortRigParam{"SocketToListen", [] { return std::make_unique<ListenRig>(); }},
        PortRigParam{"Ser2netSocket",
                     [] { return std::make_unique<Ser2netRig>(Ser2netProcess::Kind::Raw); }},
        PortRigParam{"Ser2netRfc2217",
                     [] { return std::make_unique<Ser2netRig>(Ser2netProcess::Kind::Rfc2217); }}),
    PortRigName);

}  // namespace
}  // namespace velk::test
