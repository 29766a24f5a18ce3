#pragma once

// "MONITORGATE": the slot and channel the frame monitor is opened on.

#include "app/app_state.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

namespace velk {

namespace monitor_gate_id {
inline constexpr int kSlotList = 707;
inline constexpr int kRs232c = 708;
inline constexpr int kRs422 = 709;
}  // namespace monitor_gate_id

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
