// Connecting over USB and pulling the cable, with the simulated PLC behind a
// stand-in for the USB stack, through the real main window.

#include <gtest/gtest.h>

#include "sim/plc_simulator.h"

#include <map>
#include <memory>

#include "../../unit/port/sim_usb_backend.h"
#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "document/ui/basic_parameter_panel.h"
#include "editor_rig.h"
#include "port/port_factory.h"
#include "port/serial_port.h"
#include "port/usb_port.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

class UsbConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.values["VELKFEDIT/ConnectInfo/Port"] = "15";
        state = MakeEditorState(shell, clock, settings, dir);
        backend = std::make_shared<SimUsbBackend>(plc);
        state->portFactory = [this](PortType type, platform::WindowRef owner) {
            types.push_back(type);
            return std::unique_ptr<CCommPort>(
                std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, owner));
        };
        window = StartMainWindow(*state, shell);
    }
    std::map<int, bool> Menu() const { return MenuState(shell.menuChanges); }
    // What the event loop does with the messages posted so far.
    void DeliverPosted() {
        auto posted = shell.posted;
        shell.posted.clear();
        for (const auto& p : posted) {
            ASSERT_EQ(p.window, window->Ref());
            window->OnUserMessage(p.message);
        }
    }

    ScriptedGuiShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    TempDir dir;
    sim::PlcSimulator plc;
    std::shared_ptr<SimUsbBackend> backend;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
    std::vector<PortType> types;
};

TEST_F(UsbConnectionTest, PullingTheCableWhileConnectedReturnsToOffline) {
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(types, std::vector<PortType>{kPortTypeUsb});
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine), "Port: USB,  CPU: Stand Alone\n");
    EXPECT_TRUE(state->connected);
    shell.boxes.clear();

    backend->Unplug();
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, UM_READCOMPLETE);
    EXPECT_TRUE(shell.boxes.empty());  // nothing happens until the message arrives
    DeliverPosted();

    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Disconnected Fomr PLC.");
    EXPECT_EQ(shell.boxes[0].Caption(), "USB Disconnect");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    EXPECT_FALSE(state->connected);
    auto menu = Menu();
    EXPECT_TRUE(menu.at(cmd::kPort));
    EXPECT_TRUE(menu.at(cmd::kConnect));
    for (int c : kOnlineCommands)
        EXPECT_FALSE(menu.at(c)) << c;
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine), "");
    EXPECT_EQ(state->link.port.GetCurrentPort()->isOpen, 0);

    // A second broadcast finds the port closed.
    backend->Unplug();
    EXPECT_TRUE(shell.posted.empty());
}

TEST_F(UsbConnectionTest, ConnectWithoutTheCableFailsToOpen) {
    backend->present = false;
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Failed to open port."});
    EXPECT_FALSE(state->connected);
    EXPECT_TRUE(Menu().at(cmd::kPort));
    int calls = 0;
    for (const std::string& t : shell.traces)
        calls += t == "CDeviceMgr::RestartDevice Call!!!!!!\n";
    EXPECT_EQ(calls, 1);
}

// The factory the editor installs makes the kind of port asked for.
TEST(PortFactoryTest, ComIsTheSerialPortAndUsbTheUsbPort) {
    ScriptedGuiShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    AppState state(shell, clock, settings);
    CommPortFactory factory = MakeCommPortFactory(shell, clock, settings);
    std::unique_ptr<CCommPort> com = factory(kPortTypeCom, nullptr).port;
    const MadePort usb = factory(kPortTypeUsb, nullptr);
    EXPECT_NE(dynamic_cast<CSerialPort*>(com.get()), nullptr);
#ifdef VELK_HAVE_USB
    EXPECT_NE(dynamic_cast<CUSB*>(usb.port.get()), nullptr);
    EXPECT_EQ(usb.error, PortError::None);
#else
    // A build without a USB stack: no port, and why, for the connection to say.
    EXPECT_EQ(usb.port, nullptr);
    EXPECT_EQ(usb.error, PortError::UsbUnavailable);
#endif
    EXPECT_TRUE(shell.boxes.empty());
    // 2 is the network port (network_port_test).
    EXPECT_EQ(factory(static_cast<PortType>(3), nullptr).port, nullptr);
    // Opening through the session sets its block size whatever the outcome.
#ifdef _WIN32
    // COM n is the system's own there (wine maps COM1 to /dev/ttyS0).
    static_cast<CSerialPort&>(*com).SetDevicePath("COM200");
#else
    settings.values["Ports/COM1"] = "/nonexistent/velk-com1";
#endif
    state.link.linkBlockSize = 5;
    state.link.port.SetCurrentPort(std::move(com));
    EXPECT_EQ(state.link.OpenPort(), 0);
    EXPECT_EQ(state.link.linkBlockSize, 60);
}

}  // namespace
}  // namespace velk::test
