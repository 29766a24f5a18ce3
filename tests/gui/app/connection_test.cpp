// Port, Connect and Disconnect against the in-process simulated PLC.

#include <gtest/gtest.h>

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include <QWidget>
#include <map>
#include <memory>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/port_dialog.h"
#include "app/sel_cpu_dialog.h"
#include "editor_rig.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "port/port_factory.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using platform::Icon;

// The simulator's port, recording what connection management does with it.
class RecordingPort final : public CCommPort {
  public:
    // The simulator is passed in by reference, so it must outlive the port that talks to it.
    RecordingPort(sim::PlcSimulator& plc, platform::Clock& clock) : inner_(plc, clock) {}
    // Counts attempts, failed ones included. With failOpen set it returns 0, the failure result,
    // without reaching inner_, so IsOpen stays false and the simulator sees no traffic.
    int32_t OpenPort() override {
        ++opens;
        return failOpen ? 0 : inner_.OpenPort();
    }
    int32_t ClosePort() override {
        ++closes;
        return inner_.ClosePort();
    }
    // Records the settings and then hands them to the base class rather than to inner_. The tests
    // read configured to learn which COM index Connect passed on.
    int32_t ConfigurePort(PortSettings s) override {
        configured.push_back(s);
        return CCommPort::ConfigurePort(s);
    }
    int32_t SendData(const uint8_t* d, int32_t n, uint32_t r) override {
        return inner_.SendData(d, n, r);
    }
    int32_t ReadData(uint8_t* b, int32_t c, int32_t* e, uint32_t r) override {
        return inner_.ReadData(b, c, e, r);
    }
    // Asks the inner port for its real state, which opens and closes cannot tell: they count
    // calls, whether or not those succeeded.
    bool IsOpen() const { return inner_.IsPortOpen(); }

    bool failOpen = false;
    int opens = 0, closes = 0;
    std::vector<PortSettings> configured;

  private:
    sim::InProcessPort inner_;
};

// Fixture for the connection commands. It hooks a fresh AppState to a scripted shell, a fake clock
// and a simulated PLC, and records the ports requested and the status lines written. A test sets
// up state, plc and any dialog script first, then runs a command and compares what was recorded.
class ConnectionTest : public ::testing::Test {
  protected:
    ConnectionTest() : state(shell, clock, settings) {
        state.mainWindow = &mainWidget;
        state.setStatusLine = [this](std::string_view t) {
            status = std::string(t);
            ++statusWrites;
        };
        // Runs when Connect needs a port, not here. It therefore reads plc and failOpen as they
        // stand at that moment, which is why plc may be created further down and replaced by
        // UsePlc before a Connect.
        state.portFactory = [this](PortType type, platform::WindowRef owner) {
            types.push_back(type);
            owners.push_back(owner);
            auto p = std::make_unique<RecordingPort>(*plc, clock);
            p->failOpen = failOpen;
            // Ownership leaves with the returned pointer; last only observes the port that the
            // link now holds.
            last = p.get();
            return p;
        };
        plc = std::make_unique<sim::PlcSimulator>();
    }

    // Call this before Connect: a port is bound to its simulator when the factory makes it. The
    // new simulator also starts with an empty history, so Requests counts from zero again.
    void UsePlc(sim::PlcConfig config) { plc = std::make_unique<sim::PlcSimulator>(config); }

    // Availability of each command after the changes made so far.
    std::map<int, bool> Menu() const { return MenuState(shell.menuChanges); }
    // Offline commands must be the exact opposite of online ones. Since at() throws for a command
    // with no recorded change, this also demands that each listed command was set since
    // menuChanges was last cleared.
    void ExpectMenu(bool connected) {
        auto m = Menu();
        for (int c : kOfflineCommands)
            EXPECT_EQ(m.at(c), !connected) << "command " << c;
        for (int c : kOnlineCommands)
            EXPECT_EQ(m.at(c), connected) << "command " << c;
        EXPECT_EQ(state.connected, connected);
    }
    void ExpectBox(size_t i, const std::string& text, const std::string& caption, Icon icon) {
        // Leaves the helper before the indexing below could run past the end. Tests that care
        // about the number of boxes check it themselves.
        ASSERT_LT(i, shell.boxes.size());
        EXPECT_EQ(shell.boxes[i].spec.text, text);
        EXPECT_EQ(shell.boxes[i].Caption(), caption);
        EXPECT_EQ(shell.boxes[i].spec.icon, icon);
        EXPECT_EQ(shell.boxes[i].owner, state.mainWindow);
    }
    // Counts over the whole history of the current simulator, so requests sent by ConnectOrDie are
    // included.
    int Requests(sim::RequestKind kind) const {
        int n = 0;
        for (const std::string& r : plc->History())
            n += sim::ClassifyRequest(r) == kind;
        return n;
    }
    void Connect() { ConnectCommand(state, shell); }
    // Starting point for the Disconnect tests. Clearing the boxes and menu changes makes box 0 and
    // the menu state afterwards belong to the disconnect alone; the PLC history and the status
    // text are kept.
    void ConnectOrDie() {
        Connect();
        ASSERT_TRUE(state.connected);
        shell.boxes.clear();
        shell.menuChanges.clear();
    }

    // The shell, clock and settings are declared before state because its constructor takes them,
    // and members are built in declaration order.
    ScriptedGuiShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    QWidget mainWidget;
    AppState state;
    std::unique_ptr<sim::PlcSimulator> plc;
    bool failOpen = false;
    // Null until the fixture's own factory has made a port, so a test that installs another
    // factory must not use it.
    RecordingPort* last = nullptr;
    std::vector<PortType> types;
    std::vector<platform::WindowRef> owners;
    // A marker that tells a status line nobody wrote from one that was cleared to an empty string.
    std::string status = "(untouched)";
    int statusWrites = 0;
};

// ---- PORT --------------------------------------------------------------------

TEST_F(ConnectionTest, PortDialogOpensWithTheCurrentChoice) {
    // Index 15 stands for USB and 0 to 7 for COM 1 to COM 8; a nonzero cpuMode shows as
    // Redundancy. So 15 with mode 1 checks USB, falls back to list entry 0 and still shows
    // Redundancy, though disabled. Index 20 is neither, so COM is checked with no entry selected
    // (-1).
    struct Case {
        int32_t portIndex, cpuMode;
        bool usb;
        int selection;
        bool redundancy;
    } cases[] = {{0, 0, false, 0, false},
                 {15, 0, true, 0, false},
                 {2, 2, false, 2, true},
                 {7, 1, false, 7, true},
                 {15, 1, true, 0, true},
                 {20, 0, false, -1, false}};  // a frame file's value the list does not offer
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.portIndex << "/" << c.cpuMode);
        state.connect.portIndex = c.portIndex;
        state.connect.cpuMode = c.cpuMode;
        // Queues the script for the next modal dialog. It must be in place before PortCommand,
        // which runs the dialog and the script inside its own call.
        shell.Then([&](qt::TemplateDialog& d) {
            using namespace port_id;
            EXPECT_EQ(d.windowTitle().toStdString(), "Communication Port");
            EXPECT_EQ(d.ListCount(kComList), 8);
            EXPECT_EQ(d.ListText(kComList, 0), "COM 1");
            EXPECT_EQ(d.ListText(kComList, 7), "COM 8");
            EXPECT_EQ(d.ListSelection(kComList), c.selection);
            EXPECT_EQ(d.IsChecked(kUsb), c.usb);
            EXPECT_EQ(d.IsChecked(kCom), !c.usb);
            EXPECT_EQ(d.IsEnabled(kComList), !c.usb);
            EXPECT_EQ(d.IsEnabled(kRedundancy), !c.usb);
            EXPECT_EQ(d.IsChecked(kRedundancy), c.redundancy);
            EXPECT_EQ(d.IsChecked(kStandAlone), !c.redundancy);
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        PortCommand(state, shell);
    }
    EXPECT_EQ(shell.dialogNames.back(), "PORT");
}

TEST_F(ConnectionTest, ChoosingUsbForcesStandAloneAndComGivesTheListBack) {
    // Starts with Redundancy checked, so that finding Stand Alone checked later can only be the
    // effect of choosing USB.
    state.connect.cpuMode = 1;
    shell.Then([&](qt::TemplateDialog& d) {
        using namespace port_id;
        // Check only sets the button; the OnCommand after it plays the click that makes the dialog
        // react. Both are needed to imitate a user.
        d.Check(kUsb, true);
        d.OnCommand(kUsb, qt::kBnClicked);
        EXPECT_TRUE(d.IsChecked(kStandAlone));
        EXPECT_FALSE(d.IsChecked(kRedundancy));
        EXPECT_FALSE(d.IsEnabled(kComList));
        EXPECT_FALSE(d.IsEnabled(kRedundancy));
        d.Check(kCom, true);
        d.OnCommand(kCom, qt::kBnClicked);
        EXPECT_TRUE(d.IsEnabled(kComList));
        EXPECT_TRUE(d.IsEnabled(kRedundancy));
        // Going back to COM enables the Redundancy button again but does not bring back the choice
        // that USB overrode.
        EXPECT_TRUE(d.IsChecked(kStandAlone));
        d.Check(kUsb, true);
        d.OnCommand(kUsb, qt::kBnClicked);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return -1;
    });
    PortCommand(state, shell);
    EXPECT_TRUE(state.connect.useUsb);
    // USB is stored twice, as the flag and as index 15. The mode that was 1 on entry is now 0, as
    // USB forced Stand Alone.
    EXPECT_EQ(state.connect.portIndex, 15);
    EXPECT_EQ(state.connect.cpuMode, 0);
}

TEST_F(ConnectionTest, PortOkStoresTheChoiceAndCancelNothing) {
    // Each round starts from USB with mode 2. Choosing COM 3 with Redundancy stores 2 in both
    // indexes and mode 1, so the old CPU-B choice is not kept. OK without a list entry (-1) stores
    // index 0, which is COM 1. Cancel leaves 15, 2 and 9 as they were.
    struct Case {
        const char* name;
        int selection;  // list entry chosen (-1: none)
        bool redundancy;
        bool ok;
        int32_t portIndex, cpuMode;
        uint32_t comIndex;
    } cases[] = {
        {"COM 3 redundant", 2, true, true, 2, 1, 2},  // CPU-B before: now CPU-A is asked first
        {"COM 8 stand-alone", 7, false, true, 7, 0, 7},
        {"no entry", -1, false, true, 0, 0, 0},
        {"cancelled", 5, false, false, 15, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.connect = ConnectSettings{};
        // These starting values differ from everything the OK cases expect, so a field that OK
        // failed to write would show up.
        state.connect.portIndex = 15;
        state.connect.useUsb = true;
        state.connect.cpuMode = 2;
        state.connect.portSettings.comPortIndex = 9;
        shell.Then([&](qt::TemplateDialog& d) {
            using namespace port_id;
            d.Check(kCom, true);
            // The dialog opens on USB with the list disabled, so COM is clicked first, as a user
            // would have to.
            d.OnCommand(kCom, qt::kBnClicked);
            d.ListSelect(kComList, c.selection);
            d.OnCommand(kComList, qt::kSelChange);
            d.Check(c.redundancy ? kRedundancy : kStandAlone, true);
            d.OnCommand(c.ok ? qt::kIdOk : qt::kIdCancel, qt::kBnClicked);
            EXPECT_EQ(d.EndResult(), c.ok ? 1 : 0);
            return -1;
        });
        PortCommand(state, shell);
        EXPECT_EQ(state.connect.useUsb, !c.ok);
        EXPECT_EQ(state.connect.portIndex, c.portIndex);
        EXPECT_EQ(state.connect.cpuMode, c.cpuMode);
        EXPECT_EQ(state.connect.portSettings.comPortIndex, c.comIndex);
    }
}

// ---- SEL_CPU -----------------------------------------------------------------

TEST_F(ConnectionTest, SelCpuPreselectsFromTheModeAndStoresTheChoice) {
    // Mode 1 preselects CPU-A and the other modes tried, 2 and 7, preselect CPU-B. OK stores what
    // is checked, so the 7 comes back as 2 even though nothing was pressed. A press of 0 means the
    // preselection is left alone.
    struct Case {
        int32_t before;
        bool aShown;
        int press;  // control turned on before the button
        int button;
        int32_t after;
    } cases[] = {{1, true, 0, qt::kIdOk, 1},
                 {2, false, 0, qt::kIdOk, 2},
                 {7, false, 0, qt::kIdOk, 2},
                 {1, true, sel_cpu_id::kCpuB, qt::kIdOk, 2},
                 {2, false, sel_cpu_id::kCpuA, qt::kIdOk, 1},
                 {2, false, sel_cpu_id::kCpuA, qt::kIdCancel, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.press << " " << c.button);
        // The dialog works on this local object, so the fixture's own settings stay out of the
        // test and the result can be read from s after the dialog ends.
        ConnectSettings s;
        s.cpuMode = c.before;
        SelCpuDialog dialog(s, &mainWidget);
        shell.Then([&](qt::TemplateDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "CPU Selection");
            EXPECT_EQ(d.IsChecked(sel_cpu_id::kCpuA), c.aShown);
            EXPECT_EQ(d.IsChecked(sel_cpu_id::kCpuB), !c.aShown);
            if (c.press)
                d.Check(c.press, true);
            d.OnCommand(c.button, qt::kBnClicked);
            return -1;
        });
        EXPECT_EQ(shell.RunModal(dialog), c.button == qt::kIdOk ? 1 : 0);
        EXPECT_EQ(s.cpuMode, c.after);
    }
}

// ---- Connect -----------------------------------------------------------------

TEST_F(ConnectionTest, ConnectOpensTheChosenComPortAndGoesOnline) {
    // Any value other than 60 would do: it proves that Connect sets the block size itself.
    state.link.linkBlockSize = 12;
    // Only the index used for opening is changed. The display index keeps its default, so index 4
    // is opened while the status line below still says COM 1.
    state.connect.portSettings.comPortIndex = 4;
    Connect();
    EXPECT_EQ(types, std::vector<PortType>{kPortTypeCom});
    EXPECT_EQ(owners, std::vector<platform::WindowRef>{state.mainWindow});
    ASSERT_EQ(last->configured.size(), 1u);
    EXPECT_EQ(last->configured[0].comPortIndex, 4u);
    EXPECT_EQ(state.link.linkBlockSize, 60);
    EXPECT_TRUE(last->IsOpen());
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "PC and PLC is connected.", "Connected", Icon::Information);
    ExpectMenu(true);
    EXPECT_EQ(status, "Port: COM 1,  CPU: Stand Alone\n");
    EXPECT_EQ(shell.traces.back(), status);
    EXPECT_EQ(Requests(sim::RequestKind::PlcType), 1);
    EXPECT_EQ(Requests(sim::RequestKind::Connect), 1);
    // In stand-alone mode Connect asks for the PLC type and starts the link, with no CPU selection
    // between.
    EXPECT_EQ(Requests(sim::RequestKind::SelectCpu), 0);
    EXPECT_EQ(state.link.port.GetCurrentPort(), last);
    // Port was grayed first and stays so.
    ASSERT_FALSE(shell.menuChanges.empty());
    EXPECT_EQ(shell.menuChanges.front().command, cmd::kPort);
    EXPECT_FALSE(shell.menuChanges.front().enabled);
}

TEST_F(ConnectionTest, ConnectWithUsbChosenMakesTheUsbPort) {
    // Goes through the stored setting instead of setting useUsb directly, so reading the settings
    // is tested along with Connect.
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "15";
    ReadConnectSettings(state);
    Connect();
    EXPECT_EQ(types, std::vector<PortType>{kPortTypeUsb});
    EXPECT_EQ(status, "Port: USB,  CPU: Stand Alone\n");
}

TEST_F(ConnectionTest, AFrameFileChangesTheDisplayButNotThePortOpened) {
    // Reading the setting gives 1 as the port to open. The next change touches only the display
    // index, so the dialog and the status line show COM 3 (index 2) while index 1 is configured.
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "1";
    ReadConnectSettings(state);
    state.connect.portIndex = 2;  // what ReadFrameFile does
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.ListSelection(port_id::kComList), 2);
        // Cancel matters here: OK would copy the selected entry into the index used for opening,
        // and the two would no longer differ.
        d.OnCommand(qt::kIdCancel, qt::kBnClicked);
        return -1;
    });
    PortCommand(state, shell);
    Connect();
    ASSERT_EQ(last->configured.size(), 1u);
    EXPECT_EQ(last->configured[0].comPortIndex, 1u);
    EXPECT_EQ(status, "Port: COM 3,  CPU: Stand Alone\n");
}

TEST_F(ConnectionTest, PortThatDoesNotOpenIsReportedAndKept) {
    failOpen = true;
    state.link.linkBlockSize = 3;
    state.connect.cpuMode = 2;  // the CPU is asked only once the port is open
    Connect();
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "Failed to open port.", "Communication Error", Icon::Warning);
    EXPECT_TRUE(shell.dialogNames.empty());
    // The block size is set even though the open fails, so Connect does not wait for an open port
    // to set it.
    EXPECT_EQ(state.link.linkBlockSize, 60);
    EXPECT_TRUE(plc->History().empty());
    EXPECT_EQ(state.link.port.GetCurrentPort(), last);
    EXPECT_FALSE(state.connected);
    EXPECT_TRUE(Menu().at(cmd::kPort));  // the lock gives Port back
    // The status line names the port (this one gives no reason).
    EXPECT_EQ(statusWrites, 1);
    EXPECT_EQ(status, "Failed to open port. COM 1");
}

TEST_F(ConnectionTest, AFactoryWithoutThePortSaysWhyThenThatItDidNotOpen) {
    // A build without libusb makes no USB port and says why.
    state.portFactory = [this](PortType type, platform::WindowRef) {
        // This factory replaces the fixture's, so no RecordingPort exists in this test and only
        // the requested type is noted.
        types.push_back(type);
        return MadePort(PortError::UsbUnavailable);
    };
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "15";
    ReadConnectSettings(state);
    Connect();
    EXPECT_EQ(types, std::vector<PortType>{kPortTypeUsb});
    ASSERT_EQ(shell.boxes.size(), 2u);
    // Order matters: the specific reason comes first, then the same general message that a failed
    // open gives.
    ExpectBox(0, link_text::kUsbUnavailable, "Communication Error", Icon::Warning);
    ExpectBox(1, "Failed to open port.", "Communication Error", Icon::Warning);
    EXPECT_TRUE(plc->History().empty());
    EXPECT_FALSE(state.connected);
    EXPECT_TRUE(Menu().at(cmd::kPort));
}

#ifndef _WIN32  // a COM port's device path is a Linux setting
// The real serial port: the status line says which device and why.
TEST_F(ConnectionTest, ASerialPortThatDoesNotOpenSaysWhichDeviceAndWhy) {
    test::TempDir dir;
    // A path in a new temporary folder where nothing was created, so opening it fails with the
    // system's "No such file or directory", which the status line must repeat.
    const std::string device = dir.File("no-such-tty");
    // The settings key counts from one and the indexes below from zero, so COM3 goes with index 2.
    settings.SetValue("Ports", "COM3", device);
    state.portFactory = MakeCommPortFactory(shell, clock, settings);
    state.connect.portSettings.comPortIndex = 2;
    state.connect.portIndex = 2;
    Connect();
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "Failed to open port.", "Communication Error", Icon::Warning);
    EXPECT_EQ(status, "Failed to open port. COM 3 (" + device + "): No such file or directory");
    EXPECT_FALSE(state.connected);
}
#endif

TEST_F(ConnectionTest, RedundantPlcThroughCpuB) {
    sim::PlcConfig config;
    config.redundant = true;
    UsePlc(config);
    state.connect.cpuMode = 2;
    // Connect itself shows the CPU dialog, so the script has to be queued before it. OK is pressed
    // without a change, which accepts the preselected CPU-B.
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.Template().name, std::string("SEL_CPU"));
        EXPECT_TRUE(d.IsChecked(sel_cpu_id::kCpuB));
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return -1;
    });
    Connect();
    EXPECT_EQ(plc->State().activeCpu, 2);
    EXPECT_EQ(Requests(sim::RequestKind::SelectCpu), 1);
    ExpectBox(0, "PC and PLC is connected.", "Connected", Icon::Information);
    ExpectMenu(true);
    EXPECT_EQ(status, "Port: COM 1,  CPU : Redundancy-B\n");
}

// The CPU the user picks in "SEL_CPU" is the one the request selects, and
// the one every later request goes through.
TEST_F(ConnectionTest, TheCpuChosenInTheDialogIsTheOneSelected) {
    // The stored mode is the opposite of the CPU picked in each case, so a Connect that used the
    // old mode would fail. Stored 2 with CPU-A picked must send v0, make CPU 1 active and store 1;
    // the second case mirrors it with v1 and 2.
    struct Case {
        int stored;
        int button;
        const char* request;
        int activeCpu;
        const char* status;
    } cases[] = {
        {2, sel_cpu_id::kCpuA, "v0", 1, "Port: COM 1,  CPU : Redundancy-A\n"},
        {1, sel_cpu_id::kCpuB, "v1", 2, "Port: COM 1,  CPU : Redundancy-B\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        sim::PlcConfig config;
        config.redundant = true;
        UsePlc(config);
        shell.boxes.clear();
        state.connect.cpuMode = c.stored;
        shell.Then([&](qt::TemplateDialog& d) {
            // Sets both buttons explicitly, so the preselected one is turned off as well.
            d.Check(sel_cpu_id::kCpuA, c.button == sel_cpu_id::kCpuA);
            d.Check(sel_cpu_id::kCpuB, c.button == sel_cpu_id::kCpuB);
            d.OnCommand(qt::kIdOk, qt::kBnClicked);
            return -1;
        });
        Connect();
        std::vector<std::string> selects;
        for (const std::string& r : plc->History())
            if (sim::ClassifyRequest(r) == sim::RequestKind::SelectCpu)
                selects.push_back(r);
        EXPECT_EQ(selects, std::vector<std::string>{c.request});
        EXPECT_EQ(plc->State().activeCpu, c.activeCpu);
        EXPECT_EQ(state.connect.cpuMode, c.activeCpu);
        EXPECT_EQ(status, c.status);
        ExpectMenu(true);
        // Ends the connection while its simulator still exists; the next round replaces the
        // simulator and connects afresh.
        DisconnectCommand(state);
    }
}

TEST_F(ConnectionTest, CpuSelectionCancelledOrRefusedClosesThePort) {
    struct Case {
        const char* name;
        bool redundantPlc;
        bool cancel;
        std::vector<std::string> texts;
    } cases[] = {
        {"cancelled", true, true, {}},
        // A stand-alone PLC refuses a CPU choice with NAK 0x03.
        {"refused", false, false, {"Error Message 0x03 occured "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PlcConfig config;
        config.redundant = c.redundantPlc;
        UsePlc(config);
        shell.boxes.clear();
        // Without this, Port's availability from the previous round could satisfy the check below.
        shell.menuChanges.clear();
        // A nonzero mode is what makes Connect ask for the CPU at all.
        state.connect.cpuMode = 1;
        shell.Then([&](qt::TemplateDialog& d) {
            EXPECT_TRUE(d.IsChecked(sel_cpu_id::kCpuA));
            d.OnCommand(c.cancel ? qt::kIdCancel : qt::kIdOk, qt::kBnClicked);
            return -1;
        });
        Connect();
        EXPECT_EQ(shell.Texts(), c.texts);
        // Each round gets a new port, so its counters start at zero: one open and one close belong
        // to this Connect.
        EXPECT_EQ(last->opens, 1);
        EXPECT_EQ(last->closes, 1);
        EXPECT_FALSE(last->IsOpen());
        // Cancel stops before anything is selected, while a refusal needs the request to have been
        // sent. Neither goes on to start the link.
        EXPECT_EQ(Requests(sim::RequestKind::SelectCpu), c.cancel ? 0 : 1);
        EXPECT_EQ(Requests(sim::RequestKind::Connect), 0);
        EXPECT_FALSE(state.connected);
        EXPECT_TRUE(Menu().at(cmd::kPort));
        // The counter is not reset between rounds, so zero covers both: giving up at the CPU
        // choice leaves the status line unwritten.
        EXPECT_EQ(statusWrites, 0);
    }
}

TEST_F(ConnectionTest, LinkStartRefusedOrUnansweredEndsDisconnected) {
    // The two cases fail at different steps. Type 0xA001 is turned down from the type reply, so no
    // Connect request is sent and no wait is needed. Type 0x1234 is accepted, the Connect request
    // goes out once, and its missing reply costs at least 4000 ms on the test clock.
    struct Case {
        const char* name;
        uint16_t plcType;
        std::optional<sim::Fault> fault;
        std::string text;
        int64_t minMs;
    } cases[] = {
        {"unsupported PLC", 0xA001, std::nullopt, "Unsupported PLC.", 0},
        {"no reply", 0x1234, sim::Fault{sim::FaultKind::NoReply, sim::RequestKind::Connect, 1, 0},
         "No Reponse", 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PlcConfig config;
        config.plcType = c.plcType;
        UsePlc(config);
        if (c.fault)
            plc->AddFault(*c.fault);
        shell.boxes.clear();
        shell.menuChanges.clear();
        // Put back each round, so that the empty text expected below must have been written by
        // this Connect.
        status = "(untouched)";
        const int64_t start = clock.NowMs();
        Connect();
        ASSERT_EQ(shell.boxes.size(), 1u);
        // Passing the box's own icon leaves the icon open; text, caption and owner are what is
        // compared.
        ExpectBox(0, c.text, "Communication Error", shell.boxes[0].spec.icon);
        EXPECT_GE(clock.NowMs() - start, c.minMs);
        EXPECT_FALSE(last->IsOpen());
        EXPECT_EQ(last->closes, 1);
        ExpectMenu(false);
        EXPECT_EQ(status, "");  // cleared by the disconnected state
        EXPECT_EQ(Requests(sim::RequestKind::Connect), c.fault ? 1 : 0);
    }
}

TEST_F(ConnectionTest, ASecondConnectReplacesThePortObject) {
    // The first Connect fails on purpose: it leaves the editor disconnected yet still holding a
    // port, which the second Connect must replace.
    failOpen = true;
    Connect();
    RecordingPort* first = last;
    failOpen = false;
    Connect();
    // Only the addresses are compared; the first port belongs to the link and is not used after
    // the second Connect.
    EXPECT_NE(last, first);
    EXPECT_EQ(state.link.port.GetCurrentPort(), last);
    EXPECT_TRUE(state.connected);
}

// ---- Disconnect --------------------------------------------------------------

TEST_F(ConnectionTest, DisconnectClosesThePortAndGoesOffline) {
    ConnectOrDie();
    DisconnectCommand(state);
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "PC and PLC is disconnected.", "Disconnected", Icon::Information);
    EXPECT_EQ(Requests(sim::RequestKind::Disconnect), 1);
    EXPECT_FALSE(last->IsOpen());
    EXPECT_EQ(state.link.port.GetCurrentPort(), last);  // kept until the next Connect
    ExpectMenu(false);
    EXPECT_EQ(status, "");
}

TEST_F(ConnectionTest, DisconnectRefusedStillEndsTheConnection) {
    ConnectOrDie();
    // The PLC answers the request with a NAK. The port is closed and the menu goes offline as
    // after a normal disconnect; only the box differs, a warning that says terminated.
    plc->AddFault({sim::FaultKind::Nak, sim::RequestKind::Disconnect, 1, 0x02});
    DisconnectCommand(state);
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "Connection between PC and PLC is terminated.", "Terminated", Icon::Warning);
    EXPECT_FALSE(last->IsOpen());
    ExpectMenu(false);
    EXPECT_EQ(status, "");
}

// A time-out leaves the PLC perhaps still there: the request is sent (and
// answered here). Only a hung-up line is known gone.
TEST_F(ConnectionTest, DisconnectAfterATimeOutStillSendsTheRequest) {
    ConnectOrDie();
    plc->AddFault({sim::FaultKind::NoReply, sim::RequestKind::ModuleVersion, 1, 0});
    // Produces a real time-out through an ordinary query instead of setting the flag by hand. The
    // next assertion makes sure the flag is set, as otherwise the test would only repeat the plain
    // disconnect.
    ASSERT_EQ(QueryModuleVersion(state.link, state.mainWindow, 0, VersionReport::Silent), -1);
    ASSERT_TRUE(state.link.lastReplyMissing);
    shell.boxes.clear();
    DisconnectCommand(state);
    EXPECT_EQ(Requests(sim::RequestKind::Disconnect), 1);
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "PC and PLC is disconnected.", "Disconnected", Icon::Information);
    // The simulator's own view: the request arrived and was carried out, not merely sent.
    EXPECT_FALSE(plc->State().connected);
    EXPECT_FALSE(last->IsOpen());
    ExpectMenu(false);
}

TEST_F(ConnectionTest, DisconnectAfterAHangUpSendsNoRequest) {
    ConnectOrDie();
    state.link.lineLost = true;  // as WaitReply leaves it after a hang-up
    DisconnectCommand(state);
    // This is the contrast with the time-out test: lineLost suppresses the request,
    // lastReplyMissing does not. The user sees the same box as after a refused disconnect.
    EXPECT_EQ(Requests(sim::RequestKind::Disconnect), 0);
    ASSERT_EQ(shell.boxes.size(), 1u);
    ExpectBox(0, "Connection between PC and PLC is terminated.", "Terminated", Icon::Warning);
    EXPECT_FALSE(last->IsOpen());
    ExpectMenu(false);
}

// ---- the lock ----------------------------------------------------------------

TEST_F(ConnectionTest, MenuItemLockEndsAsTheConnectionStateAllows) {
    // Port comes back only when disconnected and Read only when connected. Open is also given back
    // while connected, so it is not tied to being offline as Port is.
    struct Case {
        bool connected;
        int command;
        bool after;
    } cases[] = {{false, cmd::kPort, true},
                 {true, cmd::kPort, false},
                 {true, cmd::kRead, true},
                 {false, cmd::kRead, false},
                 {true, cmd::kOpen, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Set directly, without a port or a PLC, because the lock's result is checked against this
        // flag alone.
        state.connected = c.connected;
        shell.menuChanges.clear();
        { CMenuItemLock lock(state, state.mainWindow, c.command); }
        // The lock lives only inside the braces above. Its constructor records the first change,
        // disabling the command, and its destructor the second, which depends on the connection
        // state.
        ASSERT_EQ(shell.menuChanges.size(), 2u);
        EXPECT_FALSE(shell.menuChanges[0].enabled);
        EXPECT_EQ(shell.menuChanges[1].enabled, c.after);
        EXPECT_EQ(shell.menuChanges[1].command, c.command);
    }
}

}  // namespace
}  // namespace velk::test
