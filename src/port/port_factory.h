#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

inline constexpr int kPortTypeCom = 0;
inline constexpr int kPortTypeUsb = 1;

// Makes a port of the kind chosen: 0 a CSerialPort, 1 a CUSB, closed and not
// yet configured. Its traces and notices go through shell; settings name the
// COM devices and the USB ids. Other types give nullptr.
std::unique_ptr<CCommPort> CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                                          platform::Settings& settings, int portType,
                                          platform::WindowRef mainWindow);

// The factory the editor installs as its port factory.
CommPortFactory MakeCommPortFactory(platform::Shell& shell, platform::Clock& clock,
                                    platform::Settings& settings);

}  // namespace velk
