// The frame monitor of the editor on velk-plc-sim: connected through a real
// pty (CSerialPort), opened with command 701, polled by its own 20 ms timer.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/main_window.h"
#include "e2e/app/editor_on_sim.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "monitor/ui/frame_monitor_dialog.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using namespace monitor_id;

// Drives the editor's main window and its frame monitor dialog against a simulator running as a
// child process. A test starts its SimProcess, connects the window to it, and then hands
// RunMonitor a function that works the open dialog like a user. RunMonitor queues its answers in
// the shared shell before sending the command, so connecting has to come first. The shell also
// collects the message boxes, dialog names and file names that the tests compare afterwards.
class FrameMonitorOnSim : public ::testing::Test {
  protected:
    void TearDown() override {
        // The window was started on *state, so it goes first. A SimProcess local to the test body
        // has already ended by now.
        window.reset();
        state.reset();
        // The environment belongs to the whole test process, so a value left here would reach the
        // tests that run later.
        unsetenv("VELK_COM1");
    }
    void Connect(const SimProcess& sim) {
        state = EditorStateOnSim(sim, shell, clock, settings, dir);
        window = StartMainWindow(*state, shell);
        window->OnCommand(res::cmd::kConnect, 0);
        ASSERT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
        // Drops the connect message, so that later checks of the boxes see just what the monitor
        // and the disconnect say.
        shell.boxes.clear();
    }
    // MONITORGATE on slot 0, RS-232C; then the monitor gets `drive`.
    void RunMonitor(std::function<void(CDiagLocalFrmMonitorDlgVelk&)> drive) {
        // Both answers are queued before the command that opens the dialogs, in the order they
        // appear: first the gate, then the monitor.
        shell.Then([](qt::TemplateDialog& g) {
            g.ListSelect(monitor_gate_id::kSlotList, 0);
            g.Check(monitor_gate_id::kRs232c, true);
            g.Check(monitor_gate_id::kRs422, false);
            g.OnCommand(qt::kIdOk, qt::kBnClicked);
            return 1;
        });
        // A failed ASSERT in drive returns from drive alone, so the cancel below still closes the
        // dialog. The cast to a reference throws if some other dialog comes up here.
        shell.Then([drive](qt::TemplateDialog& d) {
            drive(dynamic_cast<CDiagLocalFrmMonitorDlgVelk&>(d));
            d.OnCommand(qt::kIdCancel, qt::kBnClicked);
            return 0;
        });
        window->OnCommand(res::cmd::kMonitor, 0);
    }

    TempDir dir;
    ScriptedGuiShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FrameMonitorOnSim, RowsArriveOnTheTimerUntilTheEndMarkAndSaveAsCsv) {
    // Six frames at 40 a second take about 150 ms, far inside the 5 s wait below; the end mark
    // then stops the monitor without a click.
    SimProcess sim({"--traffic", "0:232:rate=40/s,size=8..24,end-after=6"});
    Connect(sim);
    const std::string csv = dir.File("monitor.csv");
    RunMonitor([&](CDiagLocalFrmMonitorDlgVelk& d) {
        EXPECT_EQ(d.ModuleVersion(), 3);
        d.show();
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        EXPECT_TRUE(d.Polling());
        // The dialog's own timer does the polling.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.Running(); }, 5000));
        EXPECT_EQ(d.ListModel().rowCount(), 6);
        EXPECT_EQ(shell.Texts(),
                  std::vector<std::string>{"Monitor is ended by Communication Module."});
        auto cell = [&](int row, int column) {
            return d.ListModel().data(d.ListModel().index(row, column)).toString().toStdString();
        };
        // Directions alternate from row 0, which is a transmission: rows 0, 2 and 4 are sent, rows
        // 1, 3 and 5 received.
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(cell(row, kColumnDirection), row % 2 == 0 ? "Transmission" : "Reception");
            EXPECT_EQ(cell(row, kColumnMode), "User defined");
            const int size = std::stoi(cell(row, kColumnSize));
            EXPECT_GE(size, 8);
            EXPECT_LE(size, 24);
            // A byte takes three characters, two digits and a space, so a row of size 8 has 24.
            EXPECT_EQ(cell(row, kColumnData).size(), 3u * size);
        }
        // The name has to be in the shell before the save command asks for it.
        shell.fileNames.push_back(csv);
        d.OnCommand(kFileSave, qt::kBnClicked);
        // The expected bytes come from the dialog's own records, so this checks what the save
        // writes to disk, not the CSV layout itself.
        const std::vector<uint8_t> expected = BuildMonitorCsv(d.Records(), 3, true);
        std::ifstream in(csv, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  std::string(expected.begin(), expected.end()));
    });
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"MONITORGATE", "430"}));
}

TEST_F(FrameMonitorOnSim, AnIdleChannelKeepsPollingAndPauseStopsTheRequests) {
    // LogCount reads the file given as errPath, and --verbose puts the requests there. With no
    // traffic option the channel stays idle.
    SimProcess sim({"--fast", "--verbose"}, VELK_PLC_SIM_PATH, dir.File("sim.log"));
    Connect(sim);
    RunMonitor([&](CDiagLocalFrmMonitorDlgVelk& d) {
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        // qWaitFor runs the event loop while it waits, which the polling timer needs in order to
        // fire; a plain sleep would hold it up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim.LogCount("(monitor)") >= 5; }, 5000));
        EXPECT_TRUE(d.Running());
        EXPECT_TRUE(d.Polling());
        EXPECT_EQ(d.ListModel().rowCount(), 0);
        d.Check(kPause, true);
        d.OnCommand(kPause, qt::kBnClicked);
        EXPECT_FALSE(d.Polling());
        // Five poll periods without a request: the wait ends early, and fails,
        // at the first one the simulator logs.
        const int polls = sim.LogCount("(monitor)");
        EXPECT_FALSE(QTest::qWaitFor([&] { return sim.LogCount("(monitor)") > polls; }, 100));
        // Paused is not stopped: Polling turns false while Running stays true until Stop.
        EXPECT_TRUE(d.Running());
        d.OnCommand(kStop, qt::kBnClicked);
        EXPECT_FALSE(d.Running());
    });
    EXPECT_TRUE(shell.boxes.empty());
    // The link is still in step: a disconnect goes through.
    window->OnCommand(res::cmd::kDisconnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is disconnected."});
}

// Reconnect ticked: the simulator is stopped and a new one started on the
// same --link path; the monitor says so, connects again and goes on with its
// rows, and the main window stays connected.
TEST_F(FrameMonitorOnSim, ReconnectRidesOutARestartedSimulator) {
    const std::string link = dir.File("plc");
    const std::vector<std::string> args = {"--fast", "--traffic", "0:232:rate=20/s,size=4",
                                           "--link", link};
    auto first = std::make_unique<SimProcess>(args);
    // Connect's steps are written out here, because the variable must hold the link path before
    // the window starts. The path outlives the first simulator; the last argument 1 replaces a
    // value already set.
    state = EditorStateOnSim(*first, shell, clock, settings, dir);
    setenv("VELK_COM1", link.c_str(), 1);
    window = StartMainWindow(*state, shell);
    window->OnCommand(res::cmd::kConnect, 0);
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    shell.boxes.clear();
    // Declared outside the function, so that the new simulator is still alive for the disconnect
    // after the dialog has closed.
    std::unique_ptr<SimProcess> second;
    RunMonitor([&](CDiagLocalFrmMonitorDlgVelk& d) {
        ASSERT_TRUE(d.IsEnabled(kReconnect));
        d.Check(kReconnect, true);
        d.OnCommand(kReconnect, qt::kBnClicked);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.Records().GetCount() >= 3; }, 5000));
        // Stop returns once the process has ended, so no row can come from the first simulator
        // after this.
        first->Stop(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.Reconnecting(); }, 10000));
        // rfind with position 0 looks at the start alone, so this is a test for the prefix; the
        // time after it varies.
        EXPECT_EQ(d.GetItemText(kLineStatus).rfind("line lost at ", 0), 0u);
        // Counted while no simulator runs, so the number stands still. With 3 rows here, the gap
        // must be at row 3 and the wait below is for 6 rows.
        const int before = d.Records().GetCount();
        second = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Reconnecting(); }, 10000));
        EXPECT_EQ(d.GetItemText(kLineStatus).rfind("reconnected at ", 0), 0u)
            << d.GetItemText(kLineStatus);
        EXPECT_TRUE(d.Running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.Records().GetCount() >= before + 3; }, 5000));
        ASSERT_EQ(d.Gaps().size(), 1u);
        EXPECT_EQ(d.Gaps()[0].row, before);
        d.OnCommand(kStop, qt::kBnClicked);
    });
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(shell.boxes.empty()) << shell.Texts().front();
    // Still connected, through the new simulator.
    window->OnCommand(res::cmd::kDisconnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is disconnected."});
}

}  // namespace
}  // namespace velk::test
