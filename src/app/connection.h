#pragma once

// The user's choice of port and CPU, its persistence, and the menu state that
// follows the connection.

#include <string>

#include "app/app_state.h"
#include "port/usb_port.h"
#include "res/menu.h"

namespace velk {

namespace qt {
class GuiShell;
}

inline constexpr const char* kConnectSettingsGroup = "VELKFEDIT/ConnectInfo";
inline constexpr const char* kPortValue = "Port";
inline constexpr const char* kModeValue = "Mode";
// The choice beyond Port's (ConnectSettings::otherPort); empty or missing: Port's.
inline constexpr const char* kOtherPortValue = "OtherPort";
// The kinds of an other port. A serial port's address is its device.
inline constexpr const char* kSerialPortKind = "serial";

// "KIND:ADDRESS" and its parts ("" when the text has no kind).
std::string OtherPortText(const std::string& kind, const std::string& address);
std::string OtherPortKind(const std::string& otherPort);
std::string OtherPortAddress(const std::string& otherPort);

// User message the USB port posts when the device is removed.
inline constexpr int kUmReadComplete = UM_READCOMPLETE;
// User message the main window posts itself when an exchange found the line
// hung up (a serial adapter pulled, the PLC's end gone): WM_USER + 301.
inline constexpr int kUmLineLost = UM_READCOMPLETE + 1;

// The menu's command numbers.
namespace cmd = res::cmd;

// Commands available only while connected, and those only while disconnected.
inline constexpr int kOnlineCommands[] = {
    cmd::kDisconnect,       cmd::kRead,          cmd::kWrite,          cmd::kVerify,
    cmd::kOsDownload,       cmd::kChangeRunStop, cmd::kDiagnosticTest, cmd::kOnlineChangeMode,
    cmd::kFlashInformation, cmd::kFlashWrite,    cmd::kMonitor,
};
inline constexpr int kOfflineCommands[] = {cmd::kConnect, cmd::kPort};

// Start-up: takes Port and Mode from the settings (nothing changes when the
// group does not exist) and brings the use-USB flag and the COM index into line.
// A Port that is neither USB (15) nor COM 1 to COM 8 (0 to 7) reads as COM 1.
void ReadConnectSettings(AppState& state);

// PortIndex names a COM port the "PORT" list offers (0 to 7).
bool IsComPortIndex(int32_t portIndex);

// Close sequence: stores PortIndex and CpuMode as decimal text. Failures are
// not reported.
void WriteConnectSettings(AppState& state);

// The leading decimal number of a stored value (at most 8 bytes of it were
// read); 0 when it holds none.
int32_t LeadingNumber(const std::string& value);

// "Port: USB", "Port: COM %d", "Port: ADDRESS" for an other port, or "Port: "
// and the network port's address.
std::string StatusPortText(const ConnectSettings& settings);
// The whole status line, with its spacing and line break.
std::string StatusLineText(const ConnectSettings& settings);

// Grays or enables the connection-dependent commands of the main window's
// menu and records the state; when disconnected also clears the status line.
void SetOnlineMenuState(AppState& state, bool connected);

// Whether the connection state in force leaves a command available.
bool CommandAvailable(const AppState& state, int command);

// Grays a command for its lifetime; at its end the command becomes as
// available as the connection state then in force allows.
class CMenuItemLock {
  public:
    CMenuItemLock(AppState& state, platform::WindowRef window, int command);
    ~CMenuItemLock();
    CMenuItemLock(const CMenuItemLock&) = delete;
    CMenuItemLock& operator=(const CMenuItemLock&) = delete;

  private:
    AppState& state_;
    platform::WindowRef window_;
    int command_;
};

// The status line after a port that did not open: "Failed to open port. COM 1
// (/dev/ttyS0): Permission denied" (the device where it is not COMn itself,
// and the system's reason where the port gives one).
std::string OpenFailureText(const ConnectSettings& settings, const CCommPort* port);

// Option > Port, Online > Connect, Online > Disconnect.
void PortCommand(AppState& state, qt::GuiShell& gui);
void ConnectCommand(AppState& state, qt::GuiShell& gui);
void DisconnectCommand(AppState& state);
// The line hung up while connected: the disconnected state as after
// Disconnect (the port closed, the menus, the status line) and its
// "Terminated" message; the disconnect request could not go out. Nothing
// when not connected.
void LineLostCommand(AppState& state);

}  // namespace velk
