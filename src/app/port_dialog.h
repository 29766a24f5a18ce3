#pragma once

// "PORT": the choice of the PC's port (USB, COM 1 to COM 8, or a network port
// at an address) and of the PLC kind (stand-alone or redundant).

#include "app/app_state.h"
#include "platform/shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class PortDialog : public qt::TemplateDialog {
  public:
    PortDialog(ConnectSettings& settings, QWidget* parent);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;
    // Where an address that cannot be taken is said (OK then keeps the dialog open).
    void SetShell(platform::Shell* shell) { shell_ = shell; }

  private:
    void ChooseUsb();
    void ChooseCom();
    void Accept();
    // The network row: its own part of the dialog.
    void InitNetwork();
    void ChooseNetwork();
    bool AcceptNetwork(int comSelection);

    ConnectSettings& settings_;
    platform::Shell* shell_ = nullptr;
};

}  // namespace velk
