/*
 * Moves the network port's address and its chosen flag between the user settings and
 * state.connect. NetworkAddressProblem is the one test of an address: ReadNetworkChoice puts the
 * kept address through it, and the port dialog the typed one.
 */
#include "app/network_choice.h"

#include "port/net_address.h"
#include "port/net_port.h"

namespace velk {

void ReadNetworkChoice(AppState& state) {
    ConnectSettings& c = state.connect;
    c.networkAddress = NetworkPortAddress(state.settings);
    const auto use = state.settings.Value(kNetworkSettingsGroup, kUseNetworkValue);
    // A USB port index wins over a kept network choice. The address stays in c even when the flag
    // is refused.
    c.useNetwork = use && *use == "1" && !NetworkAddressProblem(c.networkAddress) &&
                   c.portIndex != ConnectSettings::kUsbPortIndex;
}

void WriteNetworkChoice(AppState& state) {
    const ConnectSettings& c = state.connect;
    state.settings.SetValue(kNetworkSettingsGroup, kNetworkAddressValue, c.networkAddress);
    state.settings.SetValue(kNetworkSettingsGroup, kUseNetworkValue, c.useNetwork ? "1" : "0");
}

std::optional<std::string> NetworkAddressProblem(const std::string& address) {
    if (address.empty())
        return std::string(
            "Type the address of the network port: socket://HOST:PORT or "
            "rfc2217://HOST:PORT.");
    std::string why;
    if (!ParseNetAddress(address, &why))
        return address + ": " + why + ".";
    return std::nullopt;
}

std::string NetworkStatusPortText(const ConnectSettings& settings) {
    return "Port: " + settings.networkAddress;
}

}  // namespace velk
