/*
 * Runs the two modal dialogs that pick a slot and channel and then start, stop or loop-test that
 * channel. The shared base class fills the controls from a target held in AppState and writes the
 * user's choice back into it before a command runs, so the next opening shows the last slot and
 * channel used. The derived classes map button ids to operations and ignore the returned Outcome,
 * since the operations show their own messages.
 */
#include "online/link_control_dialog.h"

#include <string>

#include "link/transaction.h"
#include "online/link_control.h"

namespace velk {

using namespace linkctl;

// Keeps references to app and target, so both must outlive the dialog.
LinkTargetDialog::LinkTargetDialog(const char* templateName, AppState& app, QWidget* parent,
                                   LinkTarget& target, int rs232Id, int rs422Id)
    : qt::TemplateDialog(templateName, parent),
      app_(app),
      target_(target),
      rs232Id_(rs232Id),
      rs422Id_(rs422Id) {}

void LinkTargetDialog::OnInitDialog() {
    ListReset(kSlotList);
    for (int i = 0; i < 56; ++i)
        ListAdd(kSlotList, "LINK " + std::to_string(i));
    ListSelect(kSlotList, target_.slot);
    Check(rs232Id_, target_.channel == kChannel232);
    // Any channel other than 232 selects the 422 button, so one of the pair is set at opening.
    Check(rs422Id_, target_.channel != kChannel232);
    Focus(kSlotList);
}

// Callers first make sure a slot is selected, because the index goes straight into the version
// exchange and the target. That exchange uses app_.currentChannel, not the channel chosen in this
// dialog. If neither button is checked, the target keeps its earlier channel.
void LinkTargetDialog::PrepareTarget() {
    const int slot = ListSelection(kSlotList);
    // Only the exchange itself matters: it never blocks.
    CheckModuleVersion(app_, Ref(), slot, kFeatureNone, 0, app_.currentChannel);
    target_.slot = slot;
    if (IsChecked(rs232Id_))
        target_.channel = kChannel232;
    if (IsChecked(rs422Id_))
        target_.channel = kChannel422;
}

RunStopDialog::RunStopDialog(AppState& app, QWidget* parent)
    : LinkTargetDialog("COMMOCHANGE", app, parent, app.runStopTarget, kRunRs232, kRunRs422) {}

void RunStopDialog::OnCommand(int id, int code) {
    switch (id) {
        case kRun:
            // No selection gives a negative index; returning here leaves the remembered target
            // untouched and sends nothing.
            if (ListSelection(kSlotList) < 0)
                return;
            PrepareTarget();
            StartLink(app_, Ref(), target_);
            break;
        case kStop:
            if (ListSelection(kSlotList) < 0)
                return;
            PrepareTarget();
            StopLink(app_, Ref(), target_, 1);
            break;
        case kRunClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

LoopbackDialog::LoopbackDialog(AppState& app, QWidget* parent)
    : LinkTargetDialog("LOOPBACK", app, parent, app.loopbackTarget, kTestRs232, kTestRs422) {}

void LoopbackDialog::OnCommand(int id, int code) {
    switch (id) {
        case kTest:
            if (ListSelection(kSlotList) < 0)
                return;
            PrepareTarget();
            // The 1 asks for both the question beforehand and the verdict afterwards.
            RunLoopbackTest(app_, Ref(), target_, 1);
            break;
        case kTestClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

int RunRunStopDialog(qt::GuiShell& shell, AppState& app, QWidget* owner) {
    RunStopDialog dialog(app, owner);
    return shell.RunModal(dialog);
}

int RunLoopbackDialog(qt::GuiShell& shell, AppState& app, QWidget* owner) {
    LoopbackDialog dialog(app, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
