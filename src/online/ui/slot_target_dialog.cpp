/*
 * Gives the online dialogs their slot list, channel buttons and busy check. Slots are added in
 * ascending order from 0, so a row's index is its slot number and the selection can be used
 * directly as an address.
 */
#include "online/ui/slot_target_dialog.h"

#include <string>

namespace velk {

void FillSlotList(qt::ControlHost& dialog, int listId, std::string_view prefix) {
    dialog.ListReset(listId);
    for (int i = 0; i < kSlotCount; ++i)
        dialog.ListAdd(listId, std::string(prefix) + std::to_string(i));
}

SlotTargetDialog::SlotTargetDialog(const char* templateName, QWidget* parent, LinkSession& link,
                                   LinkTarget& target, int slotListId, int rs232Id, int rs422Id)
    : qt::TemplateDialog(templateName, parent),
      link_(link),
      target_(target),
      slotListId_(slotListId),
      rs232Id_(rs232Id),
      rs422Id_(rs422Id) {}

// Binds target_ to the dialog's own member, which is not yet constructed at this point: only the
// reference may be passed on here, not its value.
SlotTargetDialog::SlotTargetDialog(const char* templateName, QWidget* parent, LinkSession& link,
                                   int slotListId)
    : SlotTargetDialog(templateName, parent, link, ownTarget_, slotListId, 0, 0) {}

void SlotTargetDialog::CheckChannel(int channel) {
    Check(rs232Id_, channel == kChannel232);
    Check(rs422Id_, channel != kChannel232);
}

bool SlotTargetDialog::RefuseWhileTransferring() {
    if (!link_.transferRunning)
        return false;
    link_.shell.Beep();
    return true;
}

}  // namespace velk
