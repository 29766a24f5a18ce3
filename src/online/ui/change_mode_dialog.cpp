#include "online/ui/change_mode_dialog.h"

#include <string>

#include "link/transaction.h"
#include "online/link_messages.h"
#include "online/operation_mode.h"
#include "res/control_ids.h"

namespace velk {

using namespace set_mode_id;

ChangeModeDialog::ChangeModeDialog(LinkSession& link, QWidget* parent)
    : SlotTargetDialog("DLGSETMODE", parent, link, kSlotList) {}

// Both channels' arrays are indexed by mode code, not by position in the table. A channel with no
// button checked keeps the default of its checked field.
ModeButtons ChangeModeDialog::ReadButtons() const {
    ModeButtons b;
    for (const ChannelModeInfo& m : ChannelModes()) {
        const auto code = static_cast<size_t>(m.code);
        b.rs232Enabled[code] = IsEnabled(m.rs232Button);
        if (IsChecked(m.rs232Button))
            b.rs232Checked = static_cast<int>(code);
        // A button id of 0 marks a mode that has no button on this channel; its entry keeps the
        // default value.
        if (m.rs422Button != 0) {
            b.rs422Enabled[code] = IsEnabled(m.rs422Button);
            if (IsChecked(m.rs422Button))
                b.rs422Checked = static_cast<int>(code);
        }
    }
    b.standAlone = IsChecked(kStandAlone);
    b.rs422GroupEnabled = IsEnabled(kRs422Group);
    return b;
}

// Every button is set explicitly, checked or not, so the previous choice is cleared along with
// showing the new one.
void ChangeModeDialog::ShowButtons(const ModeButtons& b) {
    for (const ChannelModeInfo& m : ChannelModes()) {
        const auto code = static_cast<size_t>(m.code);
        Check(m.rs232Button, b.rs232Checked == static_cast<int>(code));
        Enable(m.rs232Button, b.rs232Enabled[code]);
        if (m.rs422Button != 0) {
            Check(m.rs422Button, b.rs422Checked == static_cast<int>(code));
            Enable(m.rs422Button, b.rs422Enabled[code]);
        }
    }
    Check(kStandAlone, b.standAlone);
    // Interlock has no flag of its own: it is always shown as the opposite of stand-alone, which
    // keeps exactly one of the two checked.
    Check(kInterlock, !b.standAlone);
    Enable(kRs422Group, b.rs422GroupEnabled);
}

int ChangeModeDialog::QueryVersion() {
    const int slot = SelectedSlot();
    // No version read counts as -1 and is not reported.
    return slot < 0 ? -1 : QueryModuleVersion(link_, Ref(), slot, VersionReport::Silent);
}

bool ChangeModeDialog::Remote() const {
    return ListSelection(kLocationList) == kLocationRemote;
}

void ChangeModeDialog::OnInitDialog() {
    FillSlots("LINK ");
    SelectTargetSlot();
    ListReset(kLocationList);
    // The selection index is compared with the location constants later, so the order of these
    // texts must match their values.
    for (const char* text : kLocationTexts)
        ListAdd(kLocationList, text);
    ListSelect(kLocationList, kLocationLocal);
    Focus(kSlotList);

    ModeButtons b = ReadButtons();
    // The version is passed as a function, which leaves it to the rule whether and when the module
    // is asked. The version rule below needs the number itself, so it queries at once.
    ShowRecord(b, OperationModeRecord{}, [this] { return QueryVersion(); });
    ApplyVersionRule(b, QueryVersion());
    ShowButtons(b);
}

void ChangeModeDialog::OnCommand(int id, int code) {
    switch (id) {
        case kStandAlone:
        case kInterlock: {
            ModeButtons b = ReadButtons();
            ApplyChannelRule(b, [this] { return QueryVersion(); });
            ShowButtons(b);
            break;
        }
        case kSlotList:
            // Only a changed selection counts. Reacting to the list's other notifications would
            // query the module again for the same slot.
            if (code == qt::kSelChange) {
                ModeButtons b = ReadButtons();
                ApplyVersionRule(b, QueryVersion());
                ShowButtons(b);
            }
            break;
        case kWrite:
            Write();
            break;
        case kRead:
            Read();
            break;
        case qt::kIdCancel:
            EndDialog(0);
            break;
        default:
            break;
    }
}

void ChangeModeDialog::Write() {
    const int slot = SelectedSlot();
    if (slot < 0 || RefuseWhileTransferring())
        return;
    if (link_.shell.Message(
            Ref(), set_mode_text::kWriteQuestion, std::string(set_mode_text::kWriteQuestionCaption),
            platform::Icon::Question, platform::Buttons::OkCancel) != platform::Answer::Ok)
        return;
    SetItemText(kStatusLine, "");
    WriteOperationMode(link_, Ref(), slot, RecordFromButtons(ReadButtons(), Remote()));
}

void ChangeModeDialog::Read() {
    const int slot = SelectedSlot();
    if (slot < 0 || RefuseWhileTransferring())
        return;
    // Cleared before the exchange, so after a failed read the line does not show the switch state
    // of an earlier one.
    SetItemText(kStatusLine, "");
    ModeRead read;
    if (!ReadOperationMode(link_, Ref(), slot, Remote() ? kLocationRemote : kLocationLocal, read))
        return;
    SetItemText(kStatusLine, ModeSwitchStatusText(read.modeSwitch));
    // The present button states are the base on which the record is shown. The completion message
    // comes last, when the new modes are already visible behind it.
    ModeButtons b = ReadButtons();
    ShowRecord(b, read.record, [this] { return QueryVersion(); });
    ShowButtons(b);
    link_.shell.Message(Ref(), set_mode_text::kReadEnded,
                        std::string(set_mode_text::kCompleteCaption), platform::Icon::Information);
}

int RunChangeModeDialog(qt::GuiShell& shell, LinkSession& link, QWidget* owner) {
    ChangeModeDialog dialog(link, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
