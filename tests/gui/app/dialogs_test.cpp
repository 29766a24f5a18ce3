/*
 * Runs the monitor gate and the About box through the main window's own commands, as a menu choice
 * would. A script queued on the shell plays the user: it checks the open dialog, changes its
 * controls and ends it with a button. After the command returns, the tests look at the dialog
 * names the shell recorded and at the editor state. The script must therefore be queued before the
 * command is sent.
 */
#include <QLabel>

#include "app/connection.h"
#include "app/monitor_gate_dialog.h"
#include "main_window_fixture.h"

namespace velk::test {
namespace {

using namespace monitor_gate_id;

// The base class has to be set up before Start can open the window the tests send their commands
// to.
class MainDialogsTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Start();
    }
};

TEST_F(MainDialogsTest, MonitorGateOffersTheSlotsAndStoresTheChoice) {
    // Slot and channel both differ from what the script picks, so a value that OK failed to store
    // would show.
    state->monitorSelection = MonitorSelection{12, kChannel422, 1};
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Slot No/Channel Setting");
        EXPECT_EQ(d.ListCount(kSlotList), 56);
        EXPECT_EQ(d.ListText(kSlotList, 0), "LINK 0");
        EXPECT_EQ(d.ListText(kSlotList, 55), "LINK 55");
        EXPECT_EQ(d.ListSelection(kSlotList), 12);
        EXPECT_FALSE(d.IsChecked(kRs232c));
        EXPECT_TRUE(d.IsChecked(kRs422));
        EXPECT_TRUE(d.HasFocus(kSlotList));
        d.ListSelect(kSlotList, 40);
        // The script switches both channel buttons itself, so exactly one is on when OK reads
        // them.
        d.Check(kRs422, false);
        d.Check(kRs232c, true);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        return -1;
    });
    window->OnCommand(cmd::kMonitor, 0);
    // OK opens the monitor (unscripted here: closed at once).
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"MONITORGATE", "430"}));
    EXPECT_EQ(state->monitorSelection.slot, 40);
    EXPECT_EQ(state->monitorSelection.channel, kChannel232);
    EXPECT_EQ(state->monitorSelection.valid, 1);
    // OK stores the channel in two places: the monitor's selection and the editor's current
    // choice.
    EXPECT_EQ(state->choices.currentChannel, kChannel232);
}

TEST_F(MainDialogsTest, MonitorGateCancelChangesNothing) {
    // The two stored channels differ on purpose. If Cancel copied the dialog's channel, or one
    // field into the other, a check below would fail.
    state->monitorSelection = MonitorSelection{3, kChannel232, 0};
    state->choices.currentChannel = kChannel422;
    shell.Then([&](qt::TemplateDialog& d) {
        d.ListSelect(kSlotList, 9);
        d.Check(kRs232c, false);
        d.Check(kRs422, true);
        d.OnCommand(qt::kIdCancel, qt::kBnClicked);
        return -1;
    });
    window->OnCommand(cmd::kMonitor, 0);
    EXPECT_EQ(state->monitorSelection.slot, 3);
    EXPECT_EQ(state->monitorSelection.channel, kChannel232);
    EXPECT_EQ(state->monitorSelection.valid, 0);
    EXPECT_EQ(state->choices.currentChannel, kChannel422);
    EXPECT_EQ(RunMonitorGate(shell, *state, window.get()), 0);  // unscripted: Esc
}

TEST_F(MainDialogsTest, AboutBoxShowsNameVersionDateAndClosesWithOk) {
    // A value the dialog doesn't return, so the 1 at the end also proves that the script ran.
    int result = -5;
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Frame Editor");
        EXPECT_EQ(d.Template().w, 144);
        EXPECT_EQ(d.Template().h, 83);
        QStringList texts;
        for (QLabel* l : d.findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.contains("Velk Frame Editor"));
        EXPECT_TRUE(texts.contains("V3.2"));
        EXPECT_TRUE(texts.contains("2012.06.26"));
        // The icon is a label with a picture, so it is enough that one of the labels has a pixmap.
        bool icon = false;
        for (QLabel* l : d.findChildren<QLabel*>())
            icon = icon || !l->pixmap().isNull();
        EXPECT_TRUE(icon);
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
        // Read inside the script, while the dialog still exists; the script's own return value of
        // 0 plays no part in the check.
        result = d.EndResult();
        return 0;
    });
    window->OnCommand(cmd::kAbout, 0);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"AboutBox"});
    EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace velk::test
