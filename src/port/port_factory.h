#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

inline constexpr int kPortTypeCom = 0;
inline constexpr int kPortTypeUsb = 1;
// A port over TCP at the address of the setting Ports/Network (net_port.h).
inline constexpr int kPortTypeNetwork = 2;

// What a build without USB says when USB is chosen.
inline constexpr const char* kUsbUnavailableText =
    "USB is not available in this build of the Frame Editor. Choose a COM port in "
    "Option > Port.";

// Makes a port of the kind chosen: 0 a CSerialPort (on Windows the Win32 one),
// 1 a CUSB, closed and not yet configured; in a build without a USB stack type 1
// gives a port that says USB is not available and does not open. Its traces
// and notices go through shell; settings name the COM devices and the USB
// ids; type 2 a CNetPort at the address the settings keep. Other types give
// nullptr.
std::unique_ptr<CCommPort> CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                                          platform::Settings& settings, int portType,
                                          platform::WindowRef mainWindow);

// The factory the editor installs as its port factory.
CommPortFactory MakeCommPortFactory(platform::Shell& shell, platform::Clock& clock,
                                    platform::Settings& settings);

}  // namespace velk
