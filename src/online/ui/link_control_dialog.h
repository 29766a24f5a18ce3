#pragma once

// "COMMOCHANGE" (start or stop a channel) and "LOOPBACK" (the module's
// diagnostic test).

#include <QWidget>

#include "link/link_session.h"
#include "online/online_choices.h"
#include "online/ui/slot_target_dialog.h"
#include "platform/qt/gui_shell.h"

namespace velk {

namespace linkctl {
inline constexpr int kSlotList = 340;
inline constexpr int kTypeGroup = 103;
inline constexpr int kRunRs232 = 341;
inline constexpr int kRunRs422 = 342;
inline constexpr int kRun = 343;
inline constexpr int kStop = 344;
inline constexpr int kRunClose = 345;
inline constexpr int kTestRs232 = 351;
inline constexpr int kTestRs422 = 352;
inline constexpr int kTest = 353;
inline constexpr int kTestClose = 354;
}  // namespace linkctl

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
