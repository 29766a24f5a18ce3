#pragma once

// "PORT": the choice of the PC's port (USB or COM 1 to COM 8) and of the PLC
// kind (stand-alone or redundant).

#include "app/app_state.h"
#include "platform/qt/template_form.h"

namespace velk {

namespace port_id {
inline constexpr int kStandAlone = 1106;
inline constexpr int kRedundancy = 1107;
inline constexpr int kPlcGroup = 1108;
inline constexpr int kUsb = 1109;
inline constexpr int kComList = 1110;
inline constexpr int kCom = 1111;
}  // namespace port_id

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
