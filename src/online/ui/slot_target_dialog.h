#pragma once

// What every online dialog shares: a list of the 56 slots, a pair of channel
// buttons, the remembered LinkTarget it starts from and keeps, and the link
// its commands run on.

#include <QWidget>
#include <string_view>

#include "link/link_session.h"
#include "online/online_choices.h"
#include "platform/qt/template_form.h"

namespace velk {

inline constexpr int kSlotCount = 56;

// The slot list: "<prefix>0" .. "<prefix>55" ("SLOT ", "LINK "), nothing selected.
void FillSlotList(qt::ControlHost& dialog, int listId, std::string_view prefix);

class SlotTargetDialog : public qt::TemplateDialog {
  public:
    SlotTargetDialog(const char* templateName, QWidget* parent, LinkSession& link,
                     LinkTarget& target, int slotListId, int rs232Id, int rs422Id);
    // A dialog that remembers nothing between openings and has no channel
    // pair: its target starts at slot 0 each time.
    SlotTargetDialog(const char* templateName, QWidget* parent, LinkSession& link, int slotListId);

  protected:
    void FillSlots(std::string_view prefix) { FillSlotList(*this, slotListId_, prefix); }
    void SelectTargetSlot() { ListSelect(slotListId_, target_.slot); }
    // RS-232C checked for channel 232, RS-422 for any other.
    void CheckChannel(int channel);
    int SelectedSlot() const { return ListSelection(slotListId_); }
    // Beeps and says true while a block transfer runs: the dialog stays live
    // during one (messages are pumped between blocks).
    bool RefuseWhileTransferring();

    LinkSession& link_;

  private:
    LinkTarget ownTarget_{0, kChannel232, 1};

  protected:
    LinkTarget& target_;
    const int slotListId_;
    const int rs232Id_;
    const int rs422Id_;
};

}  // namespace velk
