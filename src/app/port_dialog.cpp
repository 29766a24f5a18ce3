/*
 * Shows the port settings as radio buttons and lists, and writes the user's choice back when OK is
 * pressed. OnInitDialog sets the controls, with the network row last because it overrides the
 * serial rows. Clicks change controls, not settings. Accept then stores one of four choices and
 * clears the marks of the others, so useNetwork, useUsb and otherPort are not left set together.
 * Cancel leaves the settings as they were.
 */
#include "app/port_dialog.h"

#include <algorithm>
#include <string>

#include "app/connection.h"
#include "app/network_choice.h"
#include "port/serial_port_list.h"

namespace velk {

// An empty lister is replaced by one that asks this machine, so lister_ can be called without a
// test.
PortDialog::PortDialog(ConnectSettings& settings, QWidget* parent, SerialPortLister lister)
    : TemplateDialog("PORT", parent),
      settings_(settings),
      lister_(lister ? std::move(lister)
                     : SerialPortLister([] { return ListOtherSerialPorts(); })) {}

void PortDialog::OnInitDialog() {
    ListReset(port_id::kComList);
    // Entry i of this list is COM i+1, so a list position serves directly as PortIndex: COM 3 is
    // index 2.
    for (int n = 1; n <= 8; ++n)
        ListAdd(port_id::kComList, "COM " + std::to_string(n));

    // The ports present, and the one chosen before even while it is absent
    // (an adapter unplugged), so the dialog shows the choice in force.
    otherPorts_ = lister_();
    const std::string chosen = OtherPortAddress(settings_.otherPort);
    if (!chosen.empty() &&
        std::find(otherPorts_.begin(), otherPorts_.end(), chosen) == otherPorts_.end())
        otherPorts_.insert(otherPorts_.begin(), chosen);
    ListReset(port_id::kOtherList);
    for (const std::string& p : otherPorts_)
        ListAdd(port_id::kOtherList, p);
    // The Other row starts unchecked with its list disabled; the branch for a chosen other port
    // turns both on.
    ListSelect(port_id::kOtherList, otherPorts_.empty() ? -1 : 0);
    Enable(port_id::kOther, !otherPorts_.empty());
    Enable(port_id::kOtherList, false);
    Check(port_id::kOther, false);

    if (!chosen.empty()) {
        ListSelect(port_id::kComList,
                   IsComPortIndex(settings_.portIndex) ? settings_.portIndex : -1);
        ListSelect(port_id::kOtherList, 0);
        Check(port_id::kUsb, false);
        Check(port_id::kCom, false);
        Check(port_id::kOther, true);
        Enable(port_id::kComList, false);
        Enable(port_id::kOtherList, true);
    } else if (settings_.portIndex == ConnectSettings::kUsbPortIndex) {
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
    // As in ReadNetworkChoice, a USB port index rules the network out even when useNetwork is set.
    const bool chosen =
        settings_.useNetwork && settings_.portIndex != ConnectSettings::kUsbPortIndex;
    Check(port_id::kNetwork, chosen);
    Enable(port_id::kNetworkAddress, chosen);
    // kUsb needs no unchecking here: with a PortIndex other than USB, OnInitDialog has already
    // unchecked it.
    if (chosen) {
        Check(port_id::kCom, false);
        Check(port_id::kOther, false);
        Enable(port_id::kComList, false);
        Enable(port_id::kOtherList, false);
    }
}

void PortDialog::ChooseNetwork() {
    Enable(port_id::kComList, false);
    Enable(port_id::kOtherList, false);
    Enable(port_id::kNetworkAddress, true);
    // ChooseUsb may have disabled the redundant kind; a network port allows both kinds.
    Enable(port_id::kRedundancy, true);
    Focus(port_id::kNetworkAddress);
}

// The frame file's port word keeps what the COM list shows: PortIndex stays
// a COM index while the network port is chosen.
bool PortDialog::AcceptNetwork(int comSelection) {
    const std::string address = GetItemText(port_id::kNetworkAddress);
    // The test comes before the first write, so a refused address leaves the settings untouched
    // and Accept keeps the dialog open.
    if (const auto problem = NetworkAddressProblem(address)) {
        // Without SetShell no message can be shown, and the refusal shows only as the focus moving
        // to the address.
        if (shell_)
            shell_->Message(this, *problem, std::string("Communication Port"),
                            platform::Icon::Warning);
        Focus(port_id::kNetworkAddress);
        return false;
    }
    settings_.useNetwork = true;
    settings_.useUsb = false;
    settings_.networkAddress = address;
    // Accept passes a valid COM index here. Storing it also moves PortIndex off the USB value,
    // which would otherwise make InitNetwork and ReadNetworkChoice drop the network choice.
    settings_.portIndex = comSelection;
    settings_.portSettings.comPortIndex = static_cast<uint32_t>(comSelection);
    return true;
}

// The radio buttons act only on a click and ignore their other notifications; OK and Cancel act
// whatever the code is.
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
        case port_id::kOther:
            if (code == qt::kBnClicked)
                ChooseOther();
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
    Enable(port_id::kOtherList, false);
    Enable(port_id::kComList, false);
    Enable(port_id::kNetworkAddress, false);
    Enable(port_id::kRedundancy, false);
    // Redundancy is disabled for USB, so the kind is set to stand-alone here; Accept then reads
    // that button and stores cpuMode 0.
    Check(port_id::kStandAlone, true);
    Check(port_id::kRedundancy, false);
}

void PortDialog::ChooseCom() {
    Enable(port_id::kOtherList, false);
    Enable(port_id::kComList, true);
    Enable(port_id::kNetworkAddress, false);
    // Makes redundancy available again after USB. The stand-alone mark ChooseUsb set stays until
    // the user changes it.
    Enable(port_id::kRedundancy, true);
}

// A serial port as COM n is: either PLC kind.
void PortDialog::ChooseOther() {
    Enable(port_id::kComList, false);
    Enable(port_id::kNetworkAddress, false);
    Enable(port_id::kOtherList, true);
    Enable(port_id::kRedundancy, true);
}

void PortDialog::Accept() {
    // With no entry chosen the first COM port is meant.
    int selection = ListSelection(port_id::kComList);
    // A list without a selection gives an index that is no COM port, and 0 stands for COM 1.
    if (!IsComPortIndex(selection))
        selection = 0;
    const int other = ListSelection(port_id::kOtherList);
    if (IsChecked(port_id::kNetwork)) {
        // Returning here skips EndDialog and the cpuMode write, so the user can correct the
        // address.
        if (!AcceptNetwork(selection))
            return;
        settings_.otherPort.clear();
    } else if (IsChecked(port_id::kOther) && other >= 0 &&
               other < static_cast<int>(otherPorts_.size())) {
        // PortIndex keeps its value: it is what frame files store.
        settings_.useNetwork = false;
        settings_.useUsb = false;
        // otherPorts_ has the order of the list, so the checked selection indexes it. The text
        // stored carries the port kind, and OnInitDialog takes the address out of it again.
        settings_.otherPort =
            OtherPortText(kSerialPortKind, otherPorts_[static_cast<size_t>(other)]);
    } else if (IsChecked(port_id::kUsb)) {
        settings_.otherPort.clear();
        settings_.useNetwork = false;
        settings_.useUsb = true;
        // USB is marked twice, by useUsb and by PortIndex; comPortIndex keeps its last COM value.
        settings_.portIndex = ConnectSettings::kUsbPortIndex;
    } else {
        settings_.otherPort.clear();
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
