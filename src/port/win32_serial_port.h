#pragma once

// The COM port on the Win32 communications API: the Windows twin of the
// QSerialPort one in serial_port.h, which includes this header on Windows
// (there CSerialPort names this class). No Windows header leaks from here.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "port/comm_port.h"

namespace velk {

// Fixed line 38400 8N1, no flow control, DTR and RTS on, on \\.\COMn.
class CWin32SerialPort final : public CCommPort {
  public:
    explicit CWin32SerialPort(platform::Settings* settings);
    ~CWin32SerialPort() override;
    CWin32SerialPort(const CWin32SerialPort&) = delete;
    CWin32SerialPort& operator=(const CWin32SerialPort&) = delete;

    int32_t OpenPort() override;
    int32_t ClosePort() override;
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) override;
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                     uint32_t reserved) override;
    bool WaitForBytes(int ms) override;

    // A device name that overrides the COM number (velk-frame --port COM12,
    // --port \\.\CNCA0).
    void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
    // The device the next OpenPort opens, as the user names it ("COM7").
    std::string DevicePath() const;
    bool IsPortOpen() const;
    // Why the last OpenPort failed, in the system's words; empty after a success.
    const std::string& OpenError() const { return openError_; }

    // Why an open failed with the system's error code: a port held by
    // another program (refused access or sharing) is said in the words of
    // the Linux port, kPortInUseText; any other reason in the system's.
    static std::string OpenFailureText(uint32_t systemError);

    static constexpr int kWriteTimeoutMs = 1000;
    // How long one wait for bytes may go without asking the device whether
    // it is still there: a driver (or wine on a pty) may let a read wait out
    // its time on a device that has gone.
    static constexpr int kPresenceCheckMs = 20;

  private:
    // The bytes waiting in the driver's input queue; false when the device
    // reports that it has gone (lineGone_ is then set).
    bool QueuedBytes(uint32_t& queued);
    // The time a read waits for its first byte; kImmediate: not at all.
    bool SetReadWait(int ms);
    void NoteFailure(uint32_t error);

    static constexpr int kImmediate = -1;

    platform::Settings* settings_store_;
    std::optional<std::string> devicePath_;
    void* handle_;  // INVALID_HANDLE_VALUE while closed
    int readWaitMs_ = kImmediate;
    int held_ = -1;  // a byte a wait took off the line, for the next read
    bool lineGone_ = false;
    std::string openError_;
};

}  // namespace velk
