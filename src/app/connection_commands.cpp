// Port, Connect and Disconnect: the "PORT" and "SEL_CPU" dialogs and the link
// requests that open and close the connection with the PLC.

#include "app/connection.h"
#include "platform/qt/gui_shell.h"

namespace velk {

// The connection commands are not built yet: the menu keeps them available
// while disconnected, and they change nothing.
void PortCommand(AppState&, qt::GuiShell&) {}
void ConnectCommand(AppState&, qt::GuiShell&) {}
void DisconnectCommand(AppState&) {}

}  // namespace velk
