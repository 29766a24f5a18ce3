/*
 * Runs the Read and Write dialogs, which share one template and a base class that fills the
 * controls and turns them back into a link target. Pressing the action button first refuses if a
 * transfer is running, then takes the target from the controls and hands it to the command flow.
 * The target belongs to the application state, so a choice outlives the dialog and is shown when
 * it opens again. Read lets the user pick the channel; Write only displays the document's.
 */
#include "online/read_write_dialog.h"

#include <QString>
#include <string>

#include "document/frame_file.h"
#include "online/read_write.h"

namespace velk {

using namespace commread;

CommReadDialogBase::CommReadDialogBase(AppState& app, QWidget* parent, const char* word,
                                       LinkTarget& target)
    : qt::TemplateDialog("COMMREAD", parent), app_(app), word_(word), target_(target) {}

void CommReadDialogBase::OnInitDialog() {
    SetItemText(kAction, word_);
    setWindowTitle(QString::fromStdString(DocumentCaption(app_.documentName, word_)));
    ListReset(kSlotList);
    for (int i = 0; i < 56; ++i)
        ListAdd(kSlotList, "SLOT " + std::to_string(i));
    Focus(kSlotList);
    ListSelect(kSlotList, target_.slot);
    const int option = target_.option;
    Check(kBasicParameters, option == kOptionBasicParameters);
    Check(kFrames, option == kOptionFrames);
    // All is the fallback: a target without a valid option, such as kOptionNone, opens with this
    // choice checked.
    Check(kAll, option != kOptionBasicParameters && option != kOptionFrames);
}

LinkTarget CommReadDialogBase::ReadControls() const {
    LinkTarget t;
    t.slot = ListSelection(kSlotList);
    // Only RS-232 checked alone gives 232; both or neither checked gives 422.
    t.channel = IsChecked(kRs232) && !IsChecked(kRs422) ? kChannel232 : kChannel422;
    const bool basic = IsChecked(kBasicParameters);
    const bool frames = IsChecked(kFrames);
    const bool all = IsChecked(kAll);
    // An option counts only if its box is the single one checked. Any other combination stays
    // kOptionNone, which the read command turns down.
    t.option = kOptionNone;
    if (basic && !frames && !all)
        t.option = kOptionBasicParameters;
    if (frames && !basic && !all)
        t.option = kOptionFrames;
    if (all && !basic && !frames)
        t.option = kOptionAll;
    return t;
}

ReadDialog::ReadDialog(AppState& app, QWidget* parent, std::function<void()> documentRead)
    : CommReadDialogBase(app, parent, "Read", app.readTarget),
      documentRead_(std::move(documentRead)) {}

void ReadDialog::OnInitDialog() {
    CommReadDialogBase::OnInitDialog();
    // The base class does not touch the channel buttons, so each dialog sets them after the common
    // part. A remembered channel other than 232 shows as 422.
    Check(kRs232, target_.channel == kChannel232);
    Check(kRs422, target_.channel != kChannel232);
}

// The dialog stays live during a transfer (messages are pumped between
// blocks); a second press of its button must not start another exchange.
bool CommReadDialogBase::RefuseWhileTransferring() {
    if (!app_.transferRunning)
        return false;
    app_.shell.Beep();
    return true;
}

bool CommReadDialogBase::TakeTarget() {
    if (RefuseWhileTransferring())
        return false;
    // The controls are stored before the slot is checked, so the other choices are remembered even
    // when the missing slot stops the command.
    target_ = ReadControls();
    return target_.slot >= 0;  // no slot chosen: nothing to address
}

void ReadDialog::OnCommand(int id, int code) {
    switch (id) {
        case kAction:
            if (!TakeTarget())
                return;
            // The callback runs only after a successful read, and an empty one is allowed.
            if (RunReadCommand(app_, Ref(), target_) && documentRead_)
                documentRead_();
            break;
        case kClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

WriteDialog::WriteDialog(AppState& app, QWidget* parent)
    : CommReadDialogBase(app, parent, "Write", app.writeTarget) {}

void WriteDialog::OnInitDialog() {
    CommReadDialogBase::OnInitDialog();
    const uint16_t channel = app_.document.working.U16(doc::kChannel);
    // A channel word that is neither value leaves both buttons unchecked, unlike in the Read
    // dialog.
    Check(kRs232, channel == kChannel232);
    Check(kRs422, channel == kChannel422);
    // The channel written is always the document's.
    Enable(kRs232, false);
    Enable(kRs422, false);
    Enable(kTypeGroup, false);
}

void WriteDialog::OnCommand(int id, int code) {
    // Done before the dispatch, so the slot is kept current on every command the dialog receives,
    // not only on the action button.
    app_.writeVersionSlot = ListSelection(kSlotList);
    switch (id) {
        case kAction: {
            if (!TakeTarget())
                return;
            RunWriteCommand(app_, Ref(), target_);
            break;
        }
        case kClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

int RunReadDialog(qt::GuiShell& shell, AppState& app, QWidget* owner,
                  std::function<void()> documentRead) {
    ReadDialog dialog(app, owner, std::move(documentRead));
    return shell.RunModal(dialog);
}

int RunWriteDialog(qt::GuiShell& shell, AppState& app, QWidget* owner) {
    WriteDialog dialog(app, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
