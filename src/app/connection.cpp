/*
 * Carries the port and CPU choice between the settings store and ConnectSettings, words it for the
 * status line, and keeps the menu in step with the connection. SetOnlineMenuState records the
 * state that CommandAvailable later answers from, and CMenuItemLock asks there when it ends.
 */
#include "app/connection.h"

#include "app/network_choice.h"

#include <cctype>

namespace velk {

// Skips white space, takes one optional sign, then digits up to the first other character: " 15x"
// gives 15, "-3" gives -3, "COM" gives 0. Seven characters hold at most 9999999, so the result
// fits the return type.
int32_t LeadingNumber(const std::string& value) {
    // The value was read into an 8-byte buffer: 7 characters and the terminator.
    const std::string text = value.substr(0, 7);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        n = n * 10 + (text[i] - '0');
    }
    return static_cast<int32_t>(negative ? -n : n);
}

std::string OtherPortText(const std::string& kind, const std::string& address) {
    return kind + ":" + address;
}

std::string OtherPortKind(const std::string& otherPort) {
    const size_t colon = otherPort.find(':');
    return colon == std::string::npos ? std::string() : otherPort.substr(0, colon);
}

std::string OtherPortAddress(const std::string& otherPort) {
    // The first colon separates, so an address may hold more of them: "serial:a:b" has the address
    // "a:b".
    const size_t colon = otherPort.find(':');
    return colon == std::string::npos ? std::string() : otherPort.substr(colon + 1);
}

bool IsComPortIndex(int32_t portIndex) {
    return portIndex >= 0 && portIndex <= 7;
}

void ReadConnectSettings(AppState& state) {
    platform::Settings& settings = state.settings;
    if (!settings.GroupExists(kConnectSettingsGroup))
        return;

    ConnectSettings& c = state.connect;
    auto port = settings.Value(kConnectSettingsGroup, kPortValue);
    auto mode = settings.Value(kConnectSettingsGroup, kModeValue);
    // A missing value counts as 0, that is COM 1 here and stand-alone below.
    c.portIndex = port ? LeadingNumber(*port) : 0;
    c.cpuMode = mode ? LeadingNumber(*mode) : 0;

    // A value no version of the editor writes: use the first COM port, which
    // the "PORT" list can show and the next close stores.
    if (c.portIndex != ConnectSettings::kUsbPortIndex && !IsComPortIndex(c.portIndex))
        c.portIndex = 0;

    if (c.portIndex == ConnectSettings::kUsbPortIndex) {
        c.useUsb = true;
    } else {
        c.useUsb = false;
        c.portSettings.comPortIndex = static_cast<uint32_t>(c.portIndex) & 0xFF;
    }
    // A kind this version does not know leaves Port's choice in force.
    const auto other = settings.Value(kConnectSettingsGroup, kOtherPortValue);
    // Kept only with the serial kind and an address: "serial:/dev/ttyUSB0" stays, while "serial:"
    // or an empty value leaves no other port.
    c.otherPort =
        other && OtherPortKind(*other) == kSerialPortKind && !OtherPortAddress(*other).empty()
            ? *other
            : std::string();
    // An other port outranks a stored USB choice. portIndex still holds 15 then, and the next
    // write stores it again.
    if (!c.otherPort.empty())
        c.useUsb = false;
}

void WriteConnectSettings(AppState& state) {
    platform::Settings& settings = state.settings;
    settings.SetValue(kConnectSettingsGroup, kPortValue, std::to_string(state.connect.portIndex));
    settings.SetValue(kConnectSettingsGroup, kModeValue, std::to_string(state.connect.cpuMode));
    // Written even when empty, so that a choice stored earlier does not come back at the next
    // start.
    settings.SetValue(kConnectSettingsGroup, kOtherPortValue, state.connect.otherPort);
}

std::string StatusPortText(const ConnectSettings& settings) {
    // The order matters: portIndex keeps its old value while a network or other port is chosen, so
    // it may be consulted only after both.
    if (settings.useNetwork)
        return NetworkStatusPortText(settings);
    if (!settings.otherPort.empty())
        return "Port: " + OtherPortAddress(settings.otherPort);
    if (settings.portIndex == ConnectSettings::kUsbPortIndex)
        return "Port: USB";
    // The index counts from 0, so 0 reads "COM 1"; widening before the addition keeps the largest
    // index from overflowing.
    return "Port: COM " + std::to_string(static_cast<int64_t>(settings.portIndex) + 1);
}

std::string StatusLineText(const ConnectSettings& settings) {
    const std::string port = StatusPortText(settings);
    switch (settings.cpuMode) {
        case 0:
            return port + ",  CPU: Stand Alone\n";
        case 1:
            return port + ",  CPU : Redundancy-A\n";
        default:
            return port + ",  CPU : Redundancy-B\n";
    }
}

void SetOnlineMenuState(AppState& state, bool connected) {
    state.connected = connected;
    for (int command : kOfflineCommands) {
        state.shell.EnableMenuCommand(state.mainWindow, command, !connected);
    }
    for (int command : kOnlineCommands) {
        state.shell.EnableMenuCommand(state.mainWindow, command, connected);
    }
    if (!connected && state.setStatusLine)
        state.setStatusLine("");
}

bool CommandAvailable(const AppState& state, int command) {
    for (int c : kOfflineCommands)
        if (c == command)
            return !state.connected;
    for (int c : kOnlineCommands)
        if (c == command)
            return state.connected;
    // A command in neither list does not depend on the connection.
    return true;
}

// The destructor uses state and window again, so both must outlive the lock.
CMenuItemLock::CMenuItemLock(AppState& state, platform::WindowRef window, int command)
    : state_(state), window_(window), command_(command) {
    state_.shell.EnableMenuCommand(window_, command_, false);
}

CMenuItemLock::~CMenuItemLock() {
    // Worked out now, not remembered from the start: if Connect was locked and the connection has
    // been made meanwhile, it stays gray.
    state_.shell.EnableMenuCommand(window_, command_, CommandAvailable(state_, command_));
}

}  // namespace velk
