#pragma once

// "COMMOCHANGE" (start or stop a channel) and "LOOPBACK" (the module's
// diagnostic test).

#include <QWidget>

#include "app/app_state.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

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
class LinkTargetDialog : public qt::TemplateDialog {
  public:
    LinkTargetDialog(const char* templateName, AppState& app, QWidget* parent, LinkTarget& target,
                     int rs232Id, int rs422Id);
    void OnInitDialog() override;

  protected:
    // The version exchange for the selected slot, then the controls into the target.
    void PrepareTarget();

    AppState& app_;
    LinkTarget& target_;
    int rs232Id_;
    int rs422Id_;
};

class RunStopDialog : public LinkTargetDialog {
  public:
    RunStopDialog(AppState& app, QWidget* parent);
    void OnCommand(int id, int code) override;
};

class LoopbackDialog : public LinkTargetDialog {
  public:
    LoopbackDialog(AppState& app, QWidget* parent);
    void OnCommand(int id, int code) override;
};

int RunRunStopDialog(qt::GuiShell& shell, AppState& app, QWidget* owner);
int RunLoopbackDialog(qt::GuiShell& shell, AppState& app, QWidget* owner);

}  // namespace velk
