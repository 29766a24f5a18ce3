// The main window's online commands open their dialogs; a read refreshes the panel.

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include "../app/main_window_fixture.h"
#include "online/read_write.h"
#include "online/read_write_dialog.h"
#include "res/menu.h"

namespace velk::test {
namespace {

// Runs the real main window against a simulated PLC in the same process. The window is started
// last, once the port is part of the application state.
class MainWindowOnline : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        sim::PlcConfig c;
        c.modules[2] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        auto p = std::make_unique<sim::InProcessPort>(*plc, clock, &state->linkBlockSize);
        p->OpenPort();
        // The raw pointer is taken before ownership moves to the state. It is valid only until
        // TearDown resets the state, and the tests use it to see what was sent.
        port = p.get();
        state->port.SetCurrentPort(std::move(p));
        Start();
    }
    void TearDown() override {
        // The window goes before the state it was running on.
        window.reset();
        state.reset();  // the port goes before the simulator it talks to
    }

    std::unique_ptr<sim::PlcSimulator> plc;
    sim::InProcessPort* port = nullptr;
};

TEST_F(MainWindowOnline, ReadRefreshesThePanel) {
    auto& params = plc->Module(2)->rs422.basicParameters;
    // All parameters are zeroed first, so the 17 found in the panel can only come from the read.
    params.fill(0);
    params[0] = 17;  // station
    // The script is queued before the command, because the dialog runs inside OnCommand and takes
    // the next script from the shell.
    shell.Then([&](qt::TemplateDialog& d) {
        d.ListSelect(commread::kSlotList, 2);
        d.Check(commread::kRs232, false);
        d.Check(commread::kRs422, true);
        d.Check(commread::kBasicParameters, true);
        d.Check(commread::kAll, false);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kRead, 0);
    EXPECT_EQ(shell.dialogNames.back(), "COMMREAD");
    EXPECT_EQ(state->document.working.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(Panel().ListSelection(panel_id::kStation), 17);
    EXPECT_TRUE(Panel().IsChecked(612)) << "the RS422 side is shown";
}

TEST_F(MainWindowOnline, WriteOpensOnTheRememberedSlotAndRunStopAndTestOpenTheirs) {
    // Both values differ from what the dialog is expected to leave, so the checks inside the
    // script show which one is kept and which is reset.
    state->writeTarget.slot = 5;
    state->writeVersionSlot = 9;
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.GetItemText(commread::kAction), "Write");
        EXPECT_EQ(d.ListSelection(commread::kSlotList), 5);
        EXPECT_EQ(state->writeVersionSlot, -1) << "reset by the Write command";
        // Pressing Write without a slot addresses nothing.
        d.ListSelect(commread::kSlotList, -1);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kWrite, 0);
    EXPECT_TRUE(port->sent.empty());
    EXPECT_TRUE(shell.boxes.empty());

    shell.Then([](qt::TemplateDialog&) { return 0; });
    shell.Then([](qt::TemplateDialog&) { return 0; });
    window->OnCommand(res::cmd::kChangeRunStop, 0);
    window->OnCommand(res::cmd::kDiagnosticTest, 0);
    // The first of the three names comes from the Write command above, which opens the same
    // COMMREAD template as Read.
    const std::vector<std::string> tail(shell.dialogNames.end() - 3, shell.dialogNames.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"COMMREAD", "COMMOCHANGE", "LOOPBACK"}));
}

}  // namespace
}  // namespace velk::test
