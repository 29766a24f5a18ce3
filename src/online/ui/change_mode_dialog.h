#pragma once

// "DLGSETMODE" ("Online Change Mode"): reads and writes the operating modes
// of a module's two channels. Its rules are online/change_mode.h's; the
// dialog moves their ModeButtons in and out of the radio buttons.

#include <QWidget>

#include "link/link_session.h"
#include "online/change_mode.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"

namespace velk {

class ChangeModeDialog : public SlotTargetDialog {
  public:
    ChangeModeDialog(LinkSession& link, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

    // The mode buttons as the controls show them, and back.
    ModeButtons ReadButtons() const;
    void ShowButtons(const ModeButtons& buttons);

  private:
    int QueryVersion();
    bool Remote() const;
    void Write();
    void Read();
};

int RunChangeModeDialog(qt::GuiShell& shell, LinkSession& link, QWidget* owner);

}  // namespace velk
