#pragma once

// "PORT": the choice of the PC's port (USB, COM 1 to COM 8, another serial
// port present on this machine, or a network port at an address) and of the
// PLC kind (stand-alone or redundant).

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/qt/template_form.h"
#include "platform/shell.h"
#include "res/control_ids.h"

namespace velk {

// The serial ports beyond COM 8 present now (ListOtherSerialPorts).
using SerialPortLister = std::function<std::vector<std::string>()>;

class PortDialog : public qt::TemplateDialog {
  public:
    PortDialog(ConnectSettings& settings, QWidget* parent, SerialPortLister lister = {});

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;
    // Where an address that cannot be taken is said (OK then keeps the dialog open).
    void SetShell(platform::Shell* shell) { shell_ = shell; }

    // The addresses the Other list offers, in its order.
    const std::vector<std::string>& OtherPorts() const { return otherPorts_; }

  private:
    void ChooseUsb();
    void ChooseCom();
    void ChooseOther();
    void Accept();
    // The network row: its own part of the dialog.
    void InitNetwork();
    void ChooseNetwork();
    bool AcceptNetwork(int comSelection);

    ConnectSettings& settings_;
    platform::Shell* shell_ = nullptr;
    SerialPortLister lister_;
    std::vector<std::string> otherPorts_;
};

}  // namespace velk
