// The editor's main window connects to velk-plc-sim through a real pty mapped
// to COM 1, and disconnects again.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <map>
#include <memory>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "app/sel_cpu_dialog.h"
#include "document/ui/basic_parameter_panel.h"
#include "editor_on_sim.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "online/ui/read_write_dialog.h"
#include "platform/clock.h"
#include "port/port_factory.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

// Each test starts a simulator process, calls StartEditor, then drives the window through
// OnCommand as a menu click would. Results are read back from the scripted shell (message boxes,
// dialog names, menu changes, posted messages), the in-memory settings and the connection state. A
// dialog handler has to be queued with shell.Then before the command that opens its dialog.
class EditorConnectTest : public ::testing::Test {
  protected:
    // The environment belongs to the whole process, so a VELK_COM1 left set would still be there
    // for the next test run in it.
    void TearDown() override { unsetenv("VELK_COM1"); }

    // A fresh editor on COM 1 = the simulator's pty.
    void StartEditor(const SimProcess& sim) {
        // The state comes first because the window is built on it.
        state = EditorStateOnSim(sim, shell, clock, settings, dir);
        window = StartMainWindow(*state, shell);
    }
    // Returns a snapshot worked out from the menu changes recorded so far, so it must be called
    // again after each command.
    std::map<int, bool> Menu() const { return MenuState(shell.menuChanges); }
    std::string StatusLine() { return window->Panel().GetItemText(panel_id::kStatusLine); }

    // Members are destroyed in reverse order, so the window goes before the state, and the state
    // before the settings, clock and shell that it was given. A simulator local to a test body is
    // gone before any of them.
    TempDir dir;
    ScriptedGuiShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

TEST_F(EditorConnectTest, ConnectsAndDisconnectsThroughThePty) {
    SimProcess sim({"--fast"});
    StartEditor(sim);

    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(StatusLine(), "Port: COM 1,  CPU: Stand Alone\n");
    // The cast gives access to DevicePath, and the ASSERT stops the test before a null pointer is
    // used.
    auto* port = dynamic_cast<CSerialPort*>(state->link.port.GetCurrentPort());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->DevicePath(), sim.Path());
    EXPECT_TRUE(port->IsPortOpen());
    auto menu = Menu();
    EXPECT_FALSE(menu.at(cmd::kPort));
    EXPECT_FALSE(menu.at(cmd::kConnect));
    // at() throws for a command with no recorded menu change, so an item that was never updated
    // fails the test too.
    for (int c : kOnlineCommands)
        EXPECT_TRUE(menu.at(c)) << c;

    // Emptied so that the next comparison sees only the boxes shown by Disconnect.
    shell.boxes.clear();
    window->OnCommand(cmd::kDisconnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is disconnected."});
    EXPECT_EQ(StatusLine(), "");
    menu = Menu();
    EXPECT_TRUE(menu.at(cmd::kPort));
    EXPECT_TRUE(menu.at(cmd::kConnect));
    for (int c : kOnlineCommands)
        EXPECT_FALSE(menu.at(c)) << c;
    EXPECT_FALSE(state->connected);
    // Uses the pointer taken while connected: the port object has to outlive the disconnect,
    // closed but still there.
    EXPECT_FALSE(port->IsPortOpen());
}

// A serial port beyond COM 8 (a USB adapter): Option > Port's Other list
// offers it, Connect opens it, and the choice outlives the process while
// Port keeps its own value.
TEST_F(EditorConnectTest, AnOtherSerialPortIsChosenInThePortDialogAndConnects) {
    SimProcess sim({"--fast"});
    StartEditor(sim);
    // StartEditor has just mapped COM 1 to the pty. Undoing that afterwards means a successful
    // connect can only have come through the other port.
    unsetenv("VELK_COM1");
    settings.SetValue("Ports", "COM1", dir.File("no-com1"));  // COM 1 is not the simulator
    // The simulator is second in the list, at index 1, so the handler's selection of 1 picks it
    // and a dialog that always took the first entry would fail.
    state->listOtherPorts = [&] { return std::vector<std::string>{"/dev/ttyUSB9", sim.Path()}; };
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.ListCount(port_id::kOtherList), 2);
        EXPECT_FALSE(d.IsEnabled(port_id::kOtherList));
        // Setting the button and reporting the click are separate steps here; the lists are
        // expected to swap their enabled state once both are done.
        d.Check(port_id::kOther, true);
        d.OnCommand(port_id::kOther, qt::kBnClicked);
        EXPECT_TRUE(d.IsEnabled(port_id::kOtherList));
        EXPECT_FALSE(d.IsEnabled(port_id::kComList));
        d.ListSelect(port_id::kOtherList, 1);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return 1;
    });
    window->OnCommand(cmd::kPort, 0);
    // The choice is kept with a "serial:" prefix, so a pty at /dev/pts/5 is held as
    // "serial:/dev/pts/5", while the status line below shows the bare path.
    EXPECT_EQ(state->connect.otherPort, "serial:" + sim.Path());
    EXPECT_EQ(state->connect.portIndex, 0) << "Port keeps its value";

    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(StatusLine(), "Port: " + sim.Path() + ",  CPU: Stand Alone\n");
    auto* port = dynamic_cast<CSerialPort*>(state->link.port.GetCurrentPort());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->DevicePath(), sim.Path());
    window->OnCommand(cmd::kDisconnect, 0);

    window->close();
    EXPECT_EQ(settings.Value("VELKFEDIT/ConnectInfo", "OtherPort"), "serial:" + sim.Path());
    EXPECT_EQ(settings.Value("VELKFEDIT/ConnectInfo", "Port"), "0");
    // The next start has it, shown in the dialog even while it is absent.
    AppState next(shell, clock, settings);
    // The second state shares only the settings object with the first, so whatever it knows of the
    // port was read from there.
    ReadConnectSettings(next);
    EXPECT_EQ(next.connect.otherPort, "serial:" + sim.Path());
    // With nothing on offer, the entry the dialog shows can only be the remembered port.
    next.listOtherPorts = [] { return std::vector<std::string>{}; };
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_TRUE(d.IsChecked(port_id::kOther));
        EXPECT_FALSE(d.IsChecked(port_id::kCom));
        EXPECT_EQ(d.ListText(port_id::kOtherList, d.ListSelection(port_id::kOtherList)),
                  sim.Path());
        // Back to COM: the other port is no longer in force.
        d.Check(port_id::kCom, true);
        d.OnCommand(port_id::kCom, qt::kBnClicked);
        d.ListSelect(port_id::kComList, 3);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return 1;
    });
    PortCommand(next, shell);
    EXPECT_EQ(next.connect.otherPort, "");
    // The index counts from 0: 0 is shown as COM 1, so 3 stands for COM 4.
    EXPECT_EQ(next.connect.portIndex, 3);
}

TEST_F(EditorConnectTest, RedundantPlcThroughTheRememberedCpu) {
    SimProcess sim({"--fast", "--cpu", "redundant"});
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "0";
    // Mode 2 is CPU B, which the dialog must show already checked; the handler then only presses
    // OK.
    settings.values["VELKFEDIT/ConnectInfo/Mode"] = "2";
    StartEditor(sim);

    shell.Then([](qt::TemplateDialog& d) {
        EXPECT_TRUE(d.IsChecked(sel_cpu_id::kCpuB));
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return -1;
    });
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"SEL_CPU"});
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(StatusLine(), "Port: COM 1,  CPU : Redundancy-B\n");
}

// The CPU picked in "SEL_CPU" against the one remembered: the simulator's log
// shows the selection request for the picked one, and the status line names it.
TEST_F(EditorConnectTest, RedundantPlcThroughTheCpuChosenInTheDialog) {
    // In both rows the picked CPU differs from the stored one. With "2" (B) stored and A picked,
    // "v0" must be sent once and "v1" not at all, so a connect that used the remembered CPU would
    // fail.
    struct Case {
        const char* stored;
        int button;
        const char* sent;
        const char* notSent;
        const char* status;
    } cases[] = {
        {"2", sel_cpu_id::kCpuA, "request \"v0\" (cpu)", "request \"v1\"",
         "Port: COM 1,  CPU : Redundancy-A\n"},
        {"1", sel_cpu_id::kCpuB, "request \"v1\" (cpu)", "request \"v0\"",
         "Port: COM 1,  CPU : Redundancy-B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // One log per case, sim-2.log and sim-1.log: the request expected in the first case is the
        // one forbidden in the second.
        const std::string log = dir.File(std::string("sim-") + c.stored + ".log");
        SimProcess sim({"--fast", "--cpu", "redundant", "--verbose"}, VELK_PLC_SIM_PATH, log);
        settings.values["VELKFEDIT/ConnectInfo/Port"] = "0";
        settings.values["VELKFEDIT/ConnectInfo/Mode"] = c.stored;
        // The shell belongs to the fixture and keeps its records from one round to the next.
        shell.boxes.clear();
        shell.dialogNames.clear();
        StartEditor(sim);

        shell.Then([&](qt::TemplateDialog& d) {
            // Both buttons are set explicitly, so the result doesn't depend on one clearing the
            // other.
            d.Check(sel_cpu_id::kCpuA, c.button == sel_cpu_id::kCpuA);
            d.Check(sel_cpu_id::kCpuB, c.button == sel_cpu_id::kCpuB);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            return -1;
        });
        window->OnCommand(cmd::kConnect, 0);
        EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"SEL_CPU"});
        EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
        EXPECT_EQ(StatusLine(), c.status);
        // The log is written by another process, so wait for the connect request before counting
        // lines.
        EXPECT_TRUE(sim.WaitForLog("request \"yCFF\" (connect)"));
        EXPECT_EQ(sim.LogCount(c.sent), 1);
        EXPECT_EQ(sim.LogCount(c.notSent), 0);
        window->OnCommand(cmd::kDisconnect, 0);
        // The window must go before the state it was built on. Without these resets, the next
        // StartEditor would replace the state while the old window still referred to it.
        window.reset();
        state.reset();
    }
}

// A request that timed out leaves the PLC there: Disconnect still sends its
// request, and the PLC's answer makes it a clean disconnect.
TEST_F(EditorConnectTest, DisconnectAfterATimedOutExchangeSendsTheRequest) {
    const std::string log = dir.File("sim.log");
    // The fault silences only the version request, so connecting still works and the time-out
    // comes from the query below.
    SimProcess sim({"--fast", "--slot", "2", "--verbose", "--fault", "no-reply:on=version"},
                   VELK_PLC_SIM_PATH, log);
    // The real port waits on the real clock: the time-out costs its 4 s.
    StartEditor(sim);
    window->OnCommand(cmd::kConnect, 0);
    ASSERT_TRUE(state->connected);
    ASSERT_EQ(QueryModuleVersion(state->link, state->mainWindow, 2, VersionReport::Silent), -1);
    // Confirms the starting point of the test: the link has noted the missing reply while the
    // editor still counts as connected.
    ASSERT_TRUE(state->link.lastReplyMissing);
    shell.boxes.clear();

    window->OnCommand(cmd::kDisconnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is disconnected."});
    EXPECT_TRUE(sim.WaitForLog("request \"yDFF\" (disconnect)"));
    EXPECT_FALSE(state->connected);
}

TEST_F(EditorConnectTest, ARefusedPlcLeavesTheEditorOffline) {
    // The simulator answers, but with a PLC type the editor doesn't accept, so the refusal comes
    // after the port was in use and it must be closed again.
    SimProcess sim({"--fast", "--plc-type", "0xA001"});
    StartEditor(sim);
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"Unsupported PLC."});
    EXPECT_FALSE(state->connected);
    EXPECT_TRUE(Menu().at(cmd::kPort));
    auto* port = dynamic_cast<CSerialPort*>(state->link.port.GetCurrentPort());
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->IsPortOpen());
}

// The simulator killed while connected: the next exchange finds the pty
// hung up, and the editor shows the disconnected state as after Disconnect.
TEST_F(EditorConnectTest, KillingTheSimulatorEndsTheConnection) {
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--fast", "--slot", "2"});
    StartEditor(*sim);
    window->OnCommand(cmd::kConnect, 0);
    ASSERT_TRUE(state->connected);
    auto* port = dynamic_cast<CSerialPort*>(state->link.port.GetCurrentPort());
    ASSERT_NE(port, nullptr);
    // SIGKILL can't be caught, so the simulator gets no chance to end the session itself.
    sim->Stop(SIGKILL);
    shell.boxes.clear();

    // Plays the whole read dialog in one go: entry 2 is the "link2" of the confirmation text, the
    // action button starts the exchange that fails, and Close ends the dialog.
    shell.Then([](qt::TemplateDialog& d) {
        d.ListSelect(commread::kSlotList, 2);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(cmd::kRead, 0);
    // The shell only records posted messages, so the test delivers them itself. It works on a copy
    // because a handler may post again, which would change the list during the loop.
    auto posted = shell.posted;
    shell.posted.clear();
    for (const auto& p : posted)
        window->OnUserMessage(p.message);

    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read basic parameters in link2 into file?", "No Reponse",
                                        "Connection between PC and PLC is terminated."}));
    EXPECT_FALSE(state->connected);
    EXPECT_EQ(StatusLine(), "");
    EXPECT_FALSE(port->IsPortOpen());
    auto menu = Menu();
    EXPECT_TRUE(menu.at(cmd::kPort));
    EXPECT_TRUE(menu.at(cmd::kConnect));
    for (int c : kOnlineCommands)
        EXPECT_FALSE(menu.at(c)) << c;
}

}  // namespace
}  // namespace velk::test
