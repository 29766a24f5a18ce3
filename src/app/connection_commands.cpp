// Port, Connect and Disconnect: the "PORT" and "SEL_CPU" dialogs and the link
// requests that open and close the connection with the PLC.

#include <QWidget>
#include <memory>
#include <string>

#include "app/connection.h"
#include "app/network_choice.h"
#include "app/port_dialog.h"
#include "app/sel_cpu_dialog.h"
#include "link/transaction.h"
#include "online/connect_sequence.h"
#include "platform/qt/gui_shell.h"
#include "port/net_port.h"
#include "port/port_factory.h"
#include "port/serial_port.h"

namespace velk {

namespace {

// The handle has to refer to a live QWidget. MainWindow's destructor sets it to null, and a null
// passes through the cast as a null parent.
QWidget* MainWidget(AppState& state) {
    return static_cast<QWidget*>(state.mainWindow);
}

}  // namespace

void PortCommand(AppState& state, qt::GuiShell& gui) {
    PortDialog dialog(state.connect, MainWidget(state), state.listOtherPorts);
    dialog.SetShell(&state.shell);
    // Only result 1 writes the network choice to the settings; any other result leaves the stored
    // one as it was.
    if (gui.RunModal(dialog) == 1)
        WriteNetworkChoice(state);
}

void ConnectCommand(AppState& state, qt::GuiShell& gui) {
    const platform::WindowRef window = state.mainWindow;
    // A local object, so it lasts until the function returns on either path, including the time
    // the CPU dialog is open.
    CMenuItemLock lock(state, window, cmd::kPort);
    ConnectSettings& c = state.connect;

    // The network flag is tested first: with both flags set the type is Network, and Com is left
    // when neither is set.
    const PortType type = c.useNetwork ? PortType::Network
                          : c.useUsb   ? PortType::Usb
                                       : PortType::Com;
    // Without a factory an empty MadePort goes on. The port moves into ConnectSequence below, so a
    // device path has to be set on it before that call.
    MadePort made = state.portFactory ? state.portFactory(type, window) : MadePort();
    ShowPortError(state.link, window, made.error);
    // Another serial port: the COM port's object on that device.
    if (type == PortType::Com && !c.otherPort.empty() &&
        OtherPortKind(c.otherPort) == kSerialPortKind)
        if (auto* serial = dynamic_cast<CSerialPort*>(made.port.get()))
            serial->SetDevicePath(OtherPortAddress(c.otherPort));
    // The sequence decides whether the callback runs. The dialog works on the settings, so the CPU
    // mode is copied from there after it closes, and the return value tells whether a choice was
    // made.
    const ConnectOutcome result = ConnectSequence(state.link, window, std::move(made.port),
                                                  c.portSettings, c.cpuMode, [&](int& cpuMode) {
                                                      SelCpuDialog dialog(c, MainWidget(state));
                                                      const bool chosen = gui.RunModal(dialog) != 0;
                                                      cpuMode = c.cpuMode;
                                                      return chosen;
                                                  });
    if (!result.outcome) {
        // The failed step decides what is updated: ConnectPlc puts the menus offline, OpenPort
        // writes the status line, and other steps do neither here.
        if (result.step == ConnectStep::ConnectPlc)
            SetOnlineMenuState(state, false);
        // The box says only that it failed; the status line says which port and why.
        if (result.step == ConnectStep::OpenPort && state.setStatusLine)
            state.setStatusLine(OpenFailureText(c, state.link.port.GetCurrentPort()));
        return;
    }

    state.shell.Message(window, "PC and PLC is connected.", std::string("Connected"),
                        platform::Icon::Information);
    SetOnlineMenuState(state, true);
    const std::string line = StatusLineText(c);
    state.shell.Trace(line);
    if (state.setStatusLine)
        state.setStatusLine(line);
}

// Composes prefix, port name and, if known, the reason. COM index 2 on device /dev/ttyS2 with
// reason "busy" gives "Failed to open port. COM 3 (/dev/ttyS2): busy". A null port fails both
// casts, so the text ends after the name.
std::string OpenFailureText(const ConnectSettings& settings, const CCommPort* port) {
    std::string text = "Failed to open port. ";
    if (const auto* net = dynamic_cast<const CNetPort*>(port); net && settings.useNetwork) {
        text += settings.networkAddress;
        if (!net->OpenError().empty())
            text += ": " + net->OpenError();
        return text;
    }
    if (!settings.otherPort.empty())
        text += OtherPortAddress(settings.otherPort);
    else
        text += settings.useUsb ? "USB"
                                : "COM " + std::to_string(settings.portSettings.comPortIndex + 1);
    if (const auto* serial = dynamic_cast<const CSerialPort*>(port)) {
        const std::string device = serial->DevicePath();
        const std::string com = "COM" + std::to_string(settings.portSettings.comPortIndex + 1);
        // True when the device path ends in the COM name, which would make the bracketed device a
        // repetition. The size test comes first because the unsigned subtraction would wrap for a
        // path shorter than the name.
        const bool itself = device.size() >= com.size() &&
                            device.compare(device.size() - com.size(), com.size(), com) == 0;
        if (!device.empty() && !itself && settings.otherPort.empty())
            text += " (" + device + ")";
        if (!serial->OpenError().empty())
            text += ": " + serial->OpenError();
    }
    return text;
}

void DisconnectCommand(AppState& state) {
    const platform::WindowRef window = state.mainWindow;
    const DisconnectOutcome result =
        DisconnectSequence(state.link, window, DisconnectSkip::WhenLineLost);
    // The menus go offline whatever the outcome; the outcome only selects which message is shown.
    state.shell.EnableMenuCommand(window, cmd::kPort, true);
    SetOnlineMenuState(state, false);
    if (result.outcome)
        state.shell.Message(window, "PC and PLC is disconnected.", std::string("Disconnected"),
                            platform::Icon::Information);
    else
        ShowDisconnectTerminated(state.link, window);
}

// Arrives as a posted message, so the connection may have ended in the meantime; then nothing is
// closed or reported. Otherwise the port is closed directly, without the disconnect sequence.
void LineLostCommand(AppState& state) {
    if (!state.connected)
        return;
    const platform::WindowRef window = state.mainWindow;
    if (CCommPort* port = state.link.port.GetCurrentPort())
        port->ClosePort();
    state.shell.EnableMenuCommand(window, cmd::kPort, true);
    SetOnlineMenuState(state, false);
    ShowDisconnectTerminated(state.link, window);
}

}  // namespace velk
