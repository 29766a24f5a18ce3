#pragma once

#include <memory>

#include "app/app_state.h"
#include "port/comm_port.h"

namespace velk {

inline constexpr int kPortTypeCom = 0;
inline constexpr int kPortTypeUsb = 1;

// Makes a port of the kind chosen: 0 a CSerialPort, 1 a CUSB, closed and not
// yet configured. Its traces and notices go through the state's shell, its
// opens reset the state's LinkBlockSize. Other types give nullptr.
std::unique_ptr<CCommPort> CreateCommPort(AppState& app, int portType,
                                          platform::WindowRef mainWindow);

// The factory the editor installs in AppState::portFactory.
CommPortFactory MakeCommPortFactory(AppState& app);

}  // namespace velk
