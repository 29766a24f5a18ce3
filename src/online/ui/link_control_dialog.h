#pragma once

// "COMMOCHANGE" (start or stop a channel) and "LOOPBACK" (the module's
// diagnostic test).

#include <QWidget>

#include "link/link_session.h"
#include "online/online_choices.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"
#include "res/control_ids.h"

namespace velk {

// Shared by both dialogs: a "LINK %d" slot list and a channel pair.
class LinkTargetDialog : public SlotTargetDialog {
  public:
    LinkTargetDialog(const char* templateName, LinkSession& link, OnlineChoices& choices,
                     QWidget* parent, LinkTarget& target, int rs232Id, int rs422Id);
    void OnInitDialog() override;

  protected:
    // The version exchange for the selected slot, then the controls into the target.
    void PrepareTarget();

    OnlineChoices& choices_;
};

class RunStopDialog : public LinkTargetDialog {
  public:
    RunStopDialog(LinkSession& link, OnlineChoices& choices, QWidget* parent);
    void OnCommand(int id, int code) override;
};

class LoopbackDialog : public LinkTargetDialog {
  public:
    LoopbackDialog(LinkSession& link, OnlineChoices& choices, QWidget* parent);
    void OnCommand(int id, int code) override;
};

int RunRunStopDialog(qt::GuiShell& shell, LinkSession& link, OnlineChoices& choices,
                     QWidget* owner);
int RunLoopbackDialog(qt::GuiShell& shell, LinkSession& link, OnlineChoices& choices,
                      QWidget* owner);

}  // namespace velk
