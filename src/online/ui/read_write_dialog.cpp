#include "online/ui/read_write_dialog.h"

#include <QString>
#include <string>

#include "document/frame_file.h"
#include "online/read_write.h"
#include "platform/qt/qt_shell.h"

namespace velk {

using namespace commread;

// The word is kept as a pointer, not copied, so it has to outlive the dialog; the derived classes
// pass string literals.
CommReadDialogBase::CommReadDialogBase(LinkSession& link, DocumentState& doc, QWidget* parent,
                                       const char* word, LinkTarget& target)
    : SlotTargetDialog("COMMREAD", parent, link, target, kSlotList, kRs232, kRs422),
      doc_(doc),
      word_(word) {}

void CommReadDialogBase::OnInitDialog() {
    SetItemText(kAction, word_);
    // A long path loses its middle, not the file name.
    qt::SetPathCaption(this, QString::fromStdString(DocumentCaption(doc_.documentName, word_)),
                       QString::fromStdString(doc_.documentName.Path()));
    FillSlots("SLOT ");
    Focus(kSlotList);
    SelectTargetSlot();
    const int option = target_.option;
    Check(kBasicParameters, option == kOptionBasicParameters);
    Check(kFrames, option == kOptionFrames);
    Check(kAll, option != kOptionBasicParameters && option != kOptionFrames);
}

LinkTarget CommReadDialogBase::ReadControls() const {
    LinkTarget t;
    t.slot = SelectedSlot();
    // Channel 232 needs RS-232 checked and RS-422 not; both or neither checked gives 422.
    t.channel = IsChecked(kRs232) && !IsChecked(kRs422) ? kChannel232 : kChannel422;
    const bool basic = IsChecked(kBasicParameters);
    const bool frames = IsChecked(kFrames);
    const bool all = IsChecked(kAll);
    // An option counts only when it is the sole one checked. Frames alone gives kOptionFrames;
    // Frames together with All stays kOptionNone.
    t.option = kOptionNone;
    if (basic && !frames && !all)
        t.option = kOptionBasicParameters;
    if (frames && !basic && !all)
        t.option = kOptionFrames;
    if (all && !basic && !frames)
        t.option = kOptionAll;
    return t;
}

bool CommReadDialogBase::TakeTarget() {
    if (RefuseWhileTransferring())
        return false;
    // Replaces the whole remembered target, and does so before the slot is tested. While a
    // transfer runs this is not reached, so the target that transfer may be using stays unchanged.
    target_ = ReadControls();
    return target_.slot >= 0;  // no slot chosen: nothing to address
}

ReadDialog::ReadDialog(LinkSession& link, DocumentState& doc, OnlineChoices& choices,
                       QWidget* parent, std::function<void()> documentRead)
    : CommReadDialogBase(link, doc, parent, "Read", choices.readTarget),
      documentRead_(std::move(documentRead)) {}

void ReadDialog::OnInitDialog() {
    CommReadDialogBase::OnInitDialog();
    CheckChannel(target_.channel);
}

void ReadDialog::OnCommand(int id, int code) {
    switch (id) {
        case kAction:
            if (!TakeTarget())
                return;
            // The callback is optional, and is left out when the read fails, so the main window is
            // not told of a document that did not arrive.
            if (RunReadCommand(link_, doc_, Ref(), target_) && documentRead_)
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

WriteDialog::WriteDialog(LinkSession& link, DocumentState& doc, OnlineChoices& choices,
                         QWidget* parent)
    : CommReadDialogBase(link, doc, parent, "Write", choices.writeTarget), choices_(choices) {}

// Each button is compared with its own channel, unlike CheckChannel, which shows RS-422 for
// anything but 232. The disabled buttons still count: ReadControls takes the channel from their
// check marks, so a document on channel 232 yields a target on 232.
void CommReadDialogBase::FixChannelToDocument() {
    const uint16_t channel = doc_.document.working.U16(doc::kChannel);
    Check(kRs232, channel == kChannel232);
    Check(kRs422, channel == kChannel422);
    Enable(kRs232, false);
    Enable(kRs422, false);
    Enable(kTypeGroup, false);
}

void WriteDialog::OnInitDialog() {
    CommReadDialogBase::OnInitDialog();
    FixChannelToDocument();
}

void WriteDialog::OnCommand(int id, int code) {
    // Noted for each command that arrives, closing included, and before TakeTarget can refuse;
    // VersionSlot therefore gives the selection at the last command, negative if there was none.
    choices_.writeVersionSlot = SelectedSlot();
    switch (id) {
        case kAction: {
            if (!TakeTarget())
                return;
            RunWriteCommand(link_, doc_, Ref(), target_, choices_.currentChannel,
                            choices_.requestedBaudCode);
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

int RunReadDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                  OnlineChoices& choices, QWidget* owner, std::function<void()> documentRead) {
    ReadDialog dialog(link, doc, choices, owner, std::move(documentRead));
    return shell.RunModal(dialog);
}

int RunWriteDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                   OnlineChoices& choices, QWidget* owner) {
    WriteDialog dialog(link, doc, choices, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
