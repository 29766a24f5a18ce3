#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

// Makes a port of the kind chosen: Com a CSerialPort (on Windows the Win32
// one), Usb a CUSB, closed and not yet configured; in a build without a USB stack
// Usb gives no port and PortError::UsbUnavailable, for the caller to say. The
// port's traces and notices go through shell; settings name the COM devices
// and the USB ids; Network a CNetPort at the address the settings keep.
// Another type gives no port.
MadePort CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                        platform::Settings& settings, PortType portType,
                        platform::WindowRef mainWindow);

// The factory the editor installs as its port factory.
CommPortFactory MakeCommPortFactory(platform::Shell& shell, platform::Clock& clock,
                                    platform::Settings& settings);

}  // namespace velk
