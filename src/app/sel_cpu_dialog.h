#pragma once

// "SEL_CPU": which CPU of a redundant PLC the link goes through.

#include "app/app_state.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class SelCpuDialog : public qt::TemplateDialog {
  public:
    SelCpuDialog(ConnectSettings& settings, QWidget* parent);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    ConnectSettings& settings_;
};

}  // namespace velk
