#pragma once

// "PORT": the choice of the PC's port (USB or COM 1 to COM 8) and of the PLC
// kind (stand-alone or redundant).

#include "app/app_state.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class PortDialog : public qt::TemplateDialog {
  public:
    PortDialog(ConnectSettings& settings, QWidget* parent);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    void ChooseUsb();
    void ChooseCom();
    void Accept();

    ConnectSettings& settings_;
};

}  // namespace velk
