// Option > Port's network choice: the dialog's row, what the settings keep,
// and a Connect through the editor's own factory to a PLC over loopback TCP.

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/network_choice.h"
#include "app/port_dialog.h"
#include "port/net_port.h"
#include "port/port_factory.h"
#include "support/core/memory_settings.h"
#include "support/core/tcp_plc_server.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using namespace port_id;

// Drives the network choice of the port dialog from the user's clicks down to an open TCP
// connection. Each test sets or reads the connect state, runs the dialog through Port with a
// script, and checks what is left in the state and in the in-memory settings. The state and the
// settings are separate: the dialog's OK updates both, Cancel neither, and start-up rebuilds the
// state from the settings. The last test connects through the real port factory to a server on
// loopback in both of its modes, then to a port where nobody listens.
class NetworkPortTest : public ::testing::Test {
  protected:
    NetworkPortTest() : state(shell, clock, settings) {
        state.mainWindow = &mainWidget;
        state.setStatusLine = [this](std::string_view t) { status = std::string(t); };
        // The factory is given the settings, not the state, so an address must have reached the
        // settings before Connect can use it.
        state.portFactory = MakeCommPortFactory(shell, clock, settings);
    }
    // Runs "PORT" with script and gives what PortCommand left.
    void Port(const std::function<void(qt::TemplateDialog&)>& script) {
        // The script has to press OK or Cancel itself; the wrapper adds no click and returns -1
        // whatever happened.
        shell.Then([script](qt::TemplateDialog& d) {
            script(d);
            return -1;
        });
        PortCommand(state, shell);
    }

    ScriptedGuiShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    QWidget mainWidget;
    // Declared after shell, clock and settings, which its constructor takes: members are built in
    // this order and destroyed in reverse.
    AppState state;
    std::string status;
};

TEST_F(NetworkPortTest, TheNetworkRowOpensWithTheChoiceAndTakesTurnsWithComAndUsb) {
    // A COM index is set along with the network choice, to show that the dialog keeps it in the
    // disabled list.
    state.connect.portIndex = 3;
    state.connect.useNetwork = true;
    state.connect.networkAddress = "rfc2217://gw:2217";
    Port([](qt::TemplateDialog& d) {
        EXPECT_TRUE(d.IsChecked(kNetwork));
        EXPECT_FALSE(d.IsChecked(kCom));
        EXPECT_FALSE(d.IsChecked(kUsb));
        EXPECT_EQ(d.GetItemText(kNetworkAddress), "rfc2217://gw:2217");
        EXPECT_TRUE(d.IsEnabled(kNetworkAddress));
        EXPECT_FALSE(d.IsEnabled(kComList));
        EXPECT_EQ(d.ListSelection(kComList), 3);  // the COM choice is kept
        // Check only sets the button; the click that follows is what makes the dialog switch the
        // other choices and enable the matching field.
        d.Check(kCom, true);
        d.OnCommand(kCom, qt::kBnClicked);
        EXPECT_FALSE(d.IsChecked(kNetwork));
        EXPECT_FALSE(d.IsEnabled(kNetworkAddress));
        EXPECT_TRUE(d.IsEnabled(kComList));
        d.Check(kNetwork, true);
        d.OnCommand(kNetwork, qt::kBnClicked);
        EXPECT_FALSE(d.IsChecked(kCom));
        EXPECT_TRUE(d.IsEnabled(kNetworkAddress));
        EXPECT_TRUE(d.IsEnabled(kRedundancy));  // a device server carries either PLC
        d.Check(kUsb, true);
        d.OnCommand(kUsb, qt::kBnClicked);
        EXPECT_FALSE(d.IsChecked(kNetwork));
        EXPECT_FALSE(d.IsEnabled(kNetworkAddress));
        d.OnCommand(qt::kIdCancel, qt::kBnClicked);
    });
    EXPECT_TRUE(state.connect.useNetwork);  // Cancel changed nothing
    // An empty map means that Cancel wrote no key at all, not just that the old values were kept.
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(NetworkPortTest, OkTakesAnAddressThatParsesAndKeepsTheComIndexForFrameFiles) {
    Port([](qt::TemplateDialog& d) {
        // Chosen before the network row is switched on, because the COM list is disabled from then
        // on. The 5 must still arrive in portIndex after OK.
        d.ListSelect(kComList, 5);
        d.Check(kNetwork, true);
        d.OnCommand(kNetwork, qt::kBnClicked);
        // Nothing typed, no scheme, an unknown scheme and port 0. Each must leave the dialog open
        // and raise one box, so box 0 belongs to the empty text and box 2 to telnet.
        for (const char* bad : {"", "gw:2217", "telnet://gw:23", "socket://gw:0"}) {
            SCOPED_TRACE(bad);
            d.SetItemText(kNetworkAddress, bad);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            EXPECT_FALSE(d.HasEnded());
        }
        d.SetItemText(kNetworkAddress, "socket://10.0.0.7:4001");
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        EXPECT_TRUE(d.HasEnded());
    });
    // An ASSERT, since the lines below index into the boxes.
    ASSERT_EQ(shell.boxes.size(), 4u);
    EXPECT_EQ(shell.boxes[0].spec.text,
              "Type the address of the network port: socket://HOST:PORT or rfc2217://HOST:PORT.");
    EXPECT_EQ(shell.boxes[2].spec.text,
              "telnet://gw:23: unknown scheme \"telnet\" (socket://HOST:PORT or "
              "rfc2217://HOST:PORT).");
    EXPECT_EQ(shell.boxes[0].Caption(), "Communication Port");
    EXPECT_TRUE(state.connect.useNetwork);
    EXPECT_FALSE(state.connect.useUsb);
    EXPECT_EQ(state.connect.portIndex, 5);
    EXPECT_EQ(state.connect.networkAddress, "socket://10.0.0.7:4001");
    EXPECT_EQ(settings.values["Ports/Network"], "socket://10.0.0.7:4001");
    EXPECT_EQ(settings.values["Ports/UseNetwork"], "1");
    EXPECT_EQ(StatusPortText(state.connect), "Port: socket://10.0.0.7:4001");

    // Back to COM: the address stays for the next time, the choice goes.
    Port([](qt::TemplateDialog& d) {
        // The address is not touched in this second run, so what the settings hold afterwards is
        // the one kept from the first.
        d.Check(kCom, true);
        d.OnCommand(kCom, qt::kBnClicked);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
    });
    EXPECT_FALSE(state.connect.useNetwork);
    EXPECT_EQ(settings.values["Ports/UseNetwork"], "0");
    EXPECT_EQ(settings.values["Ports/Network"], "socket://10.0.0.7:4001");
}

TEST_F(NetworkPortTest, StartUpTakesAKeptChoiceOnlyWithAnAddress) {
    struct Case {
        const char* port;
        const char* use;
        const char* address;
        bool network;
    } cases[] = {
        {"2", "1", "rfc2217://gw:2217", true},
        {"2", "0", "rfc2217://gw:2217", false},
        {"2", "1", "", false},
        {"2", "1", "gw:2217", false},
        {"15", "1", "socket://gw:1", false},  // USB stays USB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.use + " " + c.address);
        // Fresh settings and a fresh state for each case, so nothing read in one case can carry
        // over into the next.
        MemorySettings s;
        s.values["VELKFEDIT/ConnectInfo/Port"] = c.port;
        s.values["Ports/UseNetwork"] = c.use;
        s.values["Ports/Network"] = c.address;
        AppState fresh(shell, clock, s);
        // The port is read before the network choice: in the last case port 15 means USB, and the
        // kept network choice has to give way to it.
        ReadConnectSettings(fresh);
        ReadNetworkChoice(fresh);
        EXPECT_EQ(fresh.connect.useNetwork, c.network);
        // The address is read back even when the choice is refused: "gw:2217" has no scheme, so
        // useNetwork stays false, but the text is still there.
        EXPECT_EQ(fresh.connect.networkAddress, c.address);
    }
}

TEST_F(NetworkPortTest, ConnectOpensTheAddressThroughTheEditorsFactory) {
    for (auto mode : {TcpPlcServer::Mode::Raw, TcpPlcServer::Mode::Rfc2217}) {
        // The server lives for one pass only, so the connection is closed further down before the
        // server goes.
        TcpPlcServer server(mode);
        ASSERT_TRUE(server.Listening());
        SCOPED_TRACE(server.Address());
        Port([&server](qt::TemplateDialog& d) {
            d.Check(kNetwork, true);
            d.OnCommand(kNetwork, qt::kBnClicked);
            d.SetItemText(kNetworkAddress, server.Address());
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
        });
        ConnectCommand(state, shell);
        ASSERT_TRUE(state.connected);
        // The cast shows that the factory built a network port and did not fall back to another
        // kind.
        EXPECT_NE(dynamic_cast<CNetPort*>(state.link.port.GetCurrentPort()), nullptr);
        ASSERT_FALSE(shell.boxes.empty());
        EXPECT_EQ(shell.boxes.back().spec.text, "PC and PLC is connected.");
        EXPECT_EQ(status, "Port: " + server.Address() + ",  CPU: Stand Alone\n");
        EXPECT_GE(server.Requests(), 2);  // PLC type and connect
        // Also returns the state to disconnected, so that the next mode starts with a Connect of
        // its own.
        DisconnectCommand(state);
        EXPECT_EQ(shell.boxes.back().spec.text, "PC and PLC is disconnected.");
    }
    // Nobody listening: the editor's message, the menus as they were.
    uint16_t closed = 0;
    std::string error;
    // Listening on port 0 lets the system pick a free port, whose number comes back in closed.
    // Closing the listener at once leaves a number on which nobody answers.
    net::Close(net::Listen("127.0.0.1", closed, error));
    // Set directly, without the dialog; useNetwork is still true from the last pass of the loop.
    state.connect.networkAddress = "socket://127.0.0.1:" + std::to_string(closed);
    // Without this the settings would still hold the last server's address, and the factory works
    // from the settings.
    WriteNetworkChoice(state);
    ConnectCommand(state, shell);
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(shell.boxes.back().spec.text, "Failed to open port.");
}

}  // namespace
}  // namespace velk::test
