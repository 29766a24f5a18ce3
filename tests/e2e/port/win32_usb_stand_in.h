#pragma once

// The PLC driver's stand-in for the Windows USB port: a COM port of the wine
// prefix mapped to a Linux velk-plc-sim's pty is the driver's device file
// (the driver answers the status query as a COM port does). Only the lookup
// of the device file is handed over (CWin32UsbBackend's interfacePath);
// opening, transfers, the status query, the pipe reset and the notice window
// stay the system's.

#include <windows.h>
// After windows.h, which it builds on.
#include <dbt.h>
// windows.h names a call of its own so (ConfigurePortA/W): the port's is meant.
#undef ConfigurePort

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port/win32_usb_backend.h"

namespace velk::test {

// VELK_TEST_COM, default COM12.
inline std::string UsbStandInCom() {
    const char* com = std::getenv("VELK_TEST_COM");
    return com && *com ? com : "COM12";
}

// What the system sends the notice window when a device of the class goes.
inline LRESULT SendRemovalNotice(const CWin32UsbBackend& backend,
                                 const std::array<uint8_t, 16>& classGuid,
                                 WPARAM event = DBT_DEVICEREMOVECOMPLETE) {
    DEV_BROADCAST_DEVICEINTERFACE_W notice{};
    notice.dbcc_size = sizeof notice;
    notice.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(&notice.dbcc_classguid, classGuid.data(), sizeof notice.dbcc_classguid);
    return SendMessageW(static_cast<HWND>(backend.NoticeWindow()), WM_DEVICECHANGE, event,
                        reinterpret_cast<LPARAM>(&notice));
}

}  // namespace velk::test
