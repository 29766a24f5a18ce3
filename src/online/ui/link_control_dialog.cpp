#include "online/ui/link_control_dialog.h"

#include <string>

#include "link/transaction.h"
#include "online/link_control.h"
#include "online/link_messages.h"

namespace velk {

using namespace linkctl;

LinkTargetDialog::LinkTargetDialog(const char* templateName, LinkSession& link,
                                   OnlineChoices& choices, QWidget* parent, LinkTarget& target,
                                   int rs232Id, int rs422Id)
    : SlotTargetDialog(templateName, parent, link, target, kSlotList, rs232Id, rs422Id),
      choices_(choices) {}

void LinkTargetDialog::OnInitDialog() {
    FillSlots("LINK ");
    // Has to follow FillSlots, which resets the list and with it the selection.
    SelectTargetSlot();
    CheckChannel(target_.channel);
    Focus(kSlotList);
}

void LinkTargetDialog::PrepareTarget() {
    const int slot = SelectedSlot();
    // Only the exchange itself matters: it never blocks.
    CheckModuleVersion(link_, Ref(), slot, kFeatureNone, VersionReport::Silent,
                       choices_.currentChannel);
    target_.slot = slot;
    if (IsChecked(rs232Id_))
        target_.channel = kChannel232;
    if (IsChecked(rs422Id_))
        target_.channel = kChannel422;
}

RunStopDialog::RunStopDialog(LinkSession& link, OnlineChoices& choices, QWidget* parent)
    : LinkTargetDialog("COMMOCHANGE", link, choices, parent, choices.runStopTarget, kRunRs232,
                       kRunRs422) {}
void RunStopDialog::OnCommand(int id, int code) {
    switch (id) {
        case kRun:
            // Without a selection nothing is sent, and the remembered slot is not overwritten with
            // a negative number.
            if (SelectedSlot() < 0)
                return;
            PrepareTarget();
            StartLink(link_, Ref(), target_);
            break;
        case kStop:
            if (SelectedSlot() < 0)
                return;
            PrepareTarget();
            StopLink(link_, Ref(), target_, 1);
            break;
        case kRunClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

LoopbackDialog::LoopbackDialog(LinkSession& link, OnlineChoices& choices, QWidget* parent)
    : LinkTargetDialog("LOOPBACK", link, choices, parent, choices.loopbackTarget, kTestRs232,
                       kTestRs422) {}

void LoopbackDialog::OnCommand(int id, int code) {
    switch (id) {
        case kTest:
            // The same guard as for starting and stopping: PrepareTarget relies on a slot being
            // selected.
            if (SelectedSlot() < 0)
                return;
            PrepareTarget();
            RunLoopbackTest(link_, Ref(), target_, 1);
            break;
        case kTestClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

int RunRunStopDialog(qt::GuiShell& shell, LinkSession& link, OnlineChoices& choices,
                     QWidget* owner) {
    RunStopDialog dialog(link, choices, owner);
    return shell.RunModal(dialog);
}

int RunLoopbackDialog(qt::GuiShell& shell, LinkSession& link, OnlineChoices& choices,
                      QWidget* owner) {
    LoopbackDialog dialog(link, choices, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
