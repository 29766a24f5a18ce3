#pragma once

// "SEL_CPU": which CPU of a redundant PLC the link goes through.

#include "app/app_state.h"
#include "platform/qt/template_form.h"

namespace velk {

namespace sel_cpu_id {
inline constexpr int kCpuA = 1201;
inline constexpr int kCpuB = 1202;
inline constexpr int kCpuGroup = 1203;
}  // namespace sel_cpu_id

class SelCpuDialog : public qt::TemplateDialog {
  public:
    SelCpuDialog(ConnectSettings& settings, QWidget* parent);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    ConnectSettings& settings_;
};

}  // namespace velk
