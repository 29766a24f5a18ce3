#include "app/port_dialog.h"

#include <string>

#include "app/connection.h"
#include "app/network_choice.h"

namespace velk {

PortDialog::PortDialog(ConnectSettings& settings, QWidget* parent)
    : TemplateDialog("PORT", parent), settings_(settings) {}

void PortDialog::OnInitDialog() {
    ListReset(port_id::kComList);
    for (int n = 1; n <= 8; ++n)
        ListAdd(port_id::kComList, "COM " + std::to_string(n));
    if (settings_.portIndex == ConnectSettings::kUsbPortIndex) {
        ListSelect(port_id::kComList, 0);
        Check(port_id::kUsb, true);
        Check(port_id::kCom, false);
        Enable(port_id::kComList, false);
        Enable(port_id::kRedundancy, false);
    } else {
        // A PortIndex the list does not offer (from a frame file) shows no entry.
        ListSelect(port_id::kComList,
                   IsComPortIndex(settings_.portIndex) ? settings_.portIndex : -1);
        Check(port_id::kUsb, false);
        Check(port_id::kCom, true);
    }
    if (settings_.cpuMode == 0)
        Check(port_id::kStandAlone, true);
    else
        Check(port_id::kRedundancy, true);
    InitNetwork();
}

void PortDialog::InitNetwork() {
    SetItemText(port_id::kNetworkAddress, settings_.networkAddress);
    const bool chosen = settings_.useNetwork && settings_.portIndex != ConnectSettings::kUsbPortIndex;
    Check(port_id::kNetwork, chosen);
    Enable(port_id::kNetworkAddress, chosen);
    if (chosen) {
        Check(port_id::kCom, false);
        Enable(port_id::kComList, false);
    }
}

void PortDialog::ChooseNetwork() {
    Enable(port_id::kComList, false);
    Enable(port_id::kNetworkAddress, true);
    Enable(port_id::kRedundancy, true);
    Focus(port_id::kNetworkAddress);
}

// The frame file's port word keeps what the COM list shows: PortIndex stays
// a COM index while the network port is chosen.
bool PortDialog::AcceptNetwork(int comSelection) {
    const std::string address = GetItemText(port_id::kNetworkAddress);
    if (const auto problem = NetworkAddressProblem(address)) {
        if (shell_)
            shell_->Message(this, *problem, std::string("Communication Port"),
                            platform::Icon::Warning);
        Focus(port_id::kNetworkAddress);
        return false;
    }
    settings_.useNetwork = true;
    settings_.useUsb = false;
    settings_.networkAddress = address;
    settings_.portIndex = comSelection;
    settings_.portSettings.comPortIndex = static_cast<uint32_t>(comSelection);
    return true;
}

void PortDialog::OnCommand(int id, int code) {
    switch (id) {
        case port_id::kUsb:
            if (code == qt::kBnClicked)
                ChooseUsb();
            return;
        case port_id::kCom:
            if (code == qt::kBnClicked)
                ChooseCom();
            return;
        case port_id::kNetwork:
            if (code == qt::kBnClicked)
                ChooseNetwork();
            return;
        case qt::kIdOk:
            Accept();
            return;
        case qt::kIdCancel:
            EndDialog(0);
            return;
        default:
            return;
    }
}

void PortDialog::ChooseUsb() {
    Enable(port_id::kComList, false);
    Enable(port_id::kNetworkAddress, false);
    Enable(port_id::kRedundancy, false);
    Check(port_id::kStandAlone, true);
    Check(port_id::kRedundancy, false);
}

void PortDialog::ChooseCom() {
    Enable(port_id::kComList, true);
    Enable(port_id::kNetworkAddress, false);
    Enable(port_id::kRedundancy, true);
}

void PortDialog::Accept() {
    // With no entry chosen the first COM port is meant.
    int selection = ListSelection(port_id::kComList);
    if (!IsComPortIndex(selection))
        selection = 0;
    if (IsChecked(port_id::kNetwork)) {
        if (!AcceptNetwork(selection))
            return;
    } else if (IsChecked(port_id::kUsb)) {
        settings_.useNetwork = false;
        settings_.useUsb = true;
        settings_.portIndex = ConnectSettings::kUsbPortIndex;
    } else {
        settings_.useNetwork = false;
        settings_.useUsb = false;
        settings_.portIndex = selection;
        settings_.portSettings.comPortIndex = static_cast<uint32_t>(selection);
    }
    // Which CPU of a redundant PLC is asked at each Connect.
    settings_.cpuMode = IsChecked(port_id::kStandAlone) ? 0 : 1;
    EndDialog(1);
}

}  // namespace velk
