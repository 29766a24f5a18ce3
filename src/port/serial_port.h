#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "port/comm_port.h"

namespace velk {

// Where COM n lives on this machine: env VELK_COM<n>, else setting
// "Ports/COM<n>", else /dev/ttyS<n-1>. On Windows: COM<n> itself.
std::string ComDevicePath(int comNumber, platform::Settings* settings);

// QSerialPort's notifiers need a QCoreApplication; a program without one of
// its own (velk-frame) calls this first. Does nothing when one exists, and
// nothing on Windows.
void EnsureQtCoreApplication();

// Why an open fails when another program has the device, by any name.
inline constexpr const char* kPortInUseText = "the port is in use by another program";

}  // namespace velk

#ifdef _WIN32
#include "port/win32_serial_port.h"

namespace velk {
// There is no QSerialPort for Windows here: the COM port is the Win32 one.
using CSerialPort = CWin32SerialPort;
}  // namespace velk
#else

class QSerialPort;

namespace velk {

// The COM port on QSerialPort: fixed line 38400 8N1, no flow control, DTR and
// RTS on. It holds the device exclusively while open.
class CSerialPort final : public CCommPort {
  public:
    explicit CSerialPort(platform::Settings* settings);
    ~CSerialPort() override;

    int32_t OpenPort() override;
    int32_t ClosePort() override;
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) override;
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                     uint32_t reserved) override;
    bool WaitForBytes(int ms) override;

    // A device path that overrides the COM number (velk-frame --port /dev/pts/3).
    void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
    // The device the next OpenPort opens.
    std::string DevicePath() const;
    bool IsPortOpen() const;
    // Why the last OpenPort failed, in the system's words; empty after a success.
    const std::string& OpenError() const { return openError_; }

    static constexpr int kWriteTimeoutMs = 1000;

  private:
    platform::Settings* settings_store_;
    std::optional<std::string> devicePath_;
    std::unique_ptr<QSerialPort> port_;
    // The device reported a hang-up since the open.
    bool HungUp();

    std::string openError_;
    bool lineGone_ = false;
};

}  // namespace velk

#endif  // _WIN32
