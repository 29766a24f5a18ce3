#pragma once

// "MONITORGATE": the slot and channel the frame monitor is opened on.

#include "app/app_state.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class MonitorGateDialog : public qt::TemplateDialog {
    Q_OBJECT
  public:
    MonitorGateDialog(AppState& state, QWidget* parent);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    AppState& state_;
};

// 1 after OK (MonitorSelection and CurrentChannel set), 0 after Cancel.
int RunMonitorGate(qt::GuiShell& gui, AppState& state, QWidget* owner);

}  // namespace velk
