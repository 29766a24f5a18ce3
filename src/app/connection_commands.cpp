// Port, Connect and Disconnect: the "PORT" and "SEL_CPU" dialogs and the link
// requests that open and close the connection with the PLC.

#include <QWidget>
#include <memory>
#include <string>

#include "app/connection.h"
#include "app/port_dialog.h"
#include "app/sel_cpu_dialog.h"
#include "link/transaction.h"
#include "platform/qt/gui_shell.h"
#include "port/port_factory.h"

namespace velk {

namespace {

QWidget* MainWidget(AppState& state) {
    return static_cast<QWidget*>(state.mainWindow);
}

}  // namespace

void PortCommand(AppState& state, qt::GuiShell& gui) {
    PortDialog dialog(state.connect, MainWidget(state));
    gui.RunModal(dialog);
}

void ConnectCommand(AppState& state, qt::GuiShell& gui) {
    const platform::WindowRef window = state.mainWindow;
    CMenuItemLock lock(state, window, cmd::kPort);
    ConnectSettings& c = state.connect;

    const int type = c.useUsb ? kPortTypeUsb : kPortTypeCom;
    state.port.SetCurrentPort(state.portFactory ? state.portFactory(type, window) : nullptr);
    CCommPort* port = state.port.GetCurrentPort();
    if (port)
        port->ConfigurePort(c.portSettings);
    if (!port || state.OpenPort() == 0) {
        state.shell.Message(window, "Failed to open port.", std::string("Communication Error"),
                            platform::Icon::Warning);
        return;
    }

    if (c.cpuMode != 0) {
        SelCpuDialog dialog(c, MainWidget(state));
        if (gui.RunModal(dialog) == 0) {
            port->ClosePort();
            return;
        }
        if (!SelectCpu(state, window, c.cpuMode)) {
            port->ClosePort();
            return;
        }
    }

    LinkResult r = ConnectPlc(state, window);
    if (r != LinkResult::Success) {
        port->ClosePort();
        ShowLinkResult(state, r, window);
        SetOnlineMenuState(state, false);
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

void DisconnectCommand(AppState& state) {
    const platform::WindowRef window = state.mainWindow;
    const bool ok = DisconnectPlc(state, window);
    state.shell.EnableMenuCommand(window, cmd::kPort, true);
    if (CCommPort* port = state.port.GetCurrentPort())
        port->ClosePort();
    SetOnlineMenuState(state, false);
    if (ok)
        state.shell.Message(window, "PC and PLC is disconnected.", std::string("Disconnected"),
                            platform::Icon::Information);
    else
        state.shell.Message(window, "Connection between PC and PLC is terminated.",
                            std::string("Terminated"), platform::Icon::Warning);
}

}  // namespace velk
