#include "online/ui/flash_memory_dialogs.h"

#include <string>

#include "online/flash_memory.h"

namespace velk {

using namespace flash_id;

WriteLibDialog::WriteLibDialog(LinkSession& link, const LoadedLibrary& library, QWidget* parent)
    : SlotTargetDialog("DLGWRITELIB", parent, link, kSlotList), library_(library) {}

void WriteLibDialog::OnInitDialog() {
    FillSlots("LINK ");
    SelectTargetSlot();
    // What was read when the library was loaded: the file on disk may have
    // changed since, and Write sends the loaded bytes.
    if (library_.Loaded()) {
        // Without a loaded library both fields stay as the template has them, and OK does nothing.
        SetItemText(kFile, library_.image->path);
        SetItemText(kDescription, library_.image->header.description);
    }
}

void WriteLibDialog::OnCommand(int id, int code) {
    switch (id) {
        case qt::kIdOk: {
            const int slot = SelectedSlot();
            // The library must be known to be loaded before the line below dereferences its image.
            // The transfer check comes last, so it is reached only when there is something to
            // send.
            if (slot < 0 || !library_.Loaded() || RefuseWhileTransferring())
                return;
            WriteLibrary(link_, Ref(), slot, *library_.image);
            break;
        }
        case qt::kIdCancel:
            EndDialog(0);
            break;
        default:
            break;
    }
}

SysInfoDialog::SysInfoDialog(LinkSession& link, QWidget* parent)
    : SlotTargetDialog("DLGSYSINFO", parent, link, kSlotList) {}

void SysInfoDialog::OnInitDialog() {
    FillSlots("LINK ");
    SelectTargetSlot();
    // One kind is preselected, so OK works without a further choice.
    Check(kLibrary, true);
}

void SysInfoDialog::OnCommand(int id, int code) {
    switch (id) {
        case qt::kIdOk: {
            const int slot = SelectedSlot();
            if (slot < 0 || RefuseWhileTransferring())
                return;
            const FlashInfoKind kind =
                IsChecked(kLibrary) ? FlashInfoKind::Library : FlashInfoKind::Os;
            std::string description;
            if (!ReadFlashInformation(link_, Ref(), slot, kind, description))
                return;
            SetItemText(kDescription, description);
            link_.shell.Message(Ref(), flash_text::kReadEnded,
                                std::string(flash_text::kCompleteCaption),
                                platform::Icon::Information);
            break;
        }
        case qt::kIdCancel:
            EndDialog(0);
            break;
        default:
            break;
    }
}

int RunWriteLibDialog(qt::GuiShell& shell, LinkSession& link, const LoadedLibrary& library,
                      QWidget* owner) {
    // The dialog lives on the stack for the length of the modal run, so the session and the
    // library must outlast this call.
    WriteLibDialog dialog(link, library, owner);
    return shell.RunModal(dialog);
}

int RunSysInfoDialog(qt::GuiShell& shell, LinkSession& link, QWidget* owner) {
    SysInfoDialog dialog(link, owner);
    return shell.RunModal(dialog);
}

}  // namespace velk
