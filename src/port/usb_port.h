#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/shell.h"
#include "port/comm_port.h"
#include "port/usb_backend.h"

namespace velk {

// User message posted to the main window when the USB device goes away.
inline constexpr int UM_READCOMPLETE = 1324;  // WM_USER + 300

// What a device-change notice carries.
struct DeviceChangeData {
    int32_t deviceType = 0;
};

// The PLC's USB port: the first present device of the driver's interface
// class, read and written like a COM port with a 1500 ms limit per transfer
// and a pipe reset after a failure.
class CUSB final : public CCommPort {
  public:
    static constexpr int32_t kTransferLimitMs = 1500;
    static constexpr int kPollPauseMs = 10;
    static constexpr uint32_t kDbtDeviceRemoveComplete = 0x8004;
    static constexpr int32_t kDbtDevTypDeviceInterface = 5;
    static constexpr uint32_t kPipeResetControlCode = 0x220007;

    // Version of the host system; removal handling and the pipe reset follow
    // it. Every system we run on behaves as the newest one.
    struct HostVersion {
        int major = 10;
        int minor = 0;
    };

    CUSB(std::shared_ptr<UsbBackend> backend, UsbConfig config, platform::Shell& shell,
         platform::Clock& clock, platform::WindowRef mainWindow);
    ~CUSB() override;

    int32_t OpenPort() override;
    int32_t ClosePort() override;
    int32_t ConfigurePort(PortSettings settings) override;
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) override;
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                     uint32_t reserved) override;

    std::unique_ptr<UsbDeviceHandle> OpenByInterface(const std::array<uint8_t, 16>& guid,
                                                     int memberIndex);
    int32_t RegisterDevEvent();
    void UnregisterDevEvent();
    int32_t ResetUSBPipe(int32_t errorCode);
    int32_t OnDeviceChange(uint32_t event, const DeviceChangeData* data);

    // Milliseconds between two 32-bit tick counts, across a wrap of the counter.
    static uint32_t ElapsedTicks(uint32_t start, uint32_t now);

    const std::string& DevicePath() const { return devicePath_; }
    const std::array<uint8_t, 16>& InterfaceGuid() const { return settings_.interfaceGuid; }
    bool HandleValid() const { return handle_ != nullptr; }
    bool Registered() const { return notifyToken_ >= 0; }
    void SetHostVersion(HostVersion v) { hostVersion_ = v; }

    // Why the last OpenPort failed, in words ("no PLC found on USB", or the
    // step and the system's reason); empty after a success.
    std::string OpenFailureText() const;

  private:
    // Polls the pending transfer until it is done, fails or runs out of time.
    // readPath: the error recorded on the time-out path is the one of the last
    // poll (reads) rather than the one before it (writes).
    bool WaitPending(int32_t& count, int32_t& lastError, bool readPath);

    std::shared_ptr<UsbBackend> backend_;
    UsbConfig config_;
    platform::Shell& shell_;
    platform::Clock& clock_;
    platform::WindowRef mainWindow_;
    HostVersion hostVersion_;

    struct OpenFailure {
        enum class Kind { None, SetNotRead, NotFound, NotOpened };
        Kind kind = Kind::None;
        int32_t error = usb_error::kNone;
    };

    std::string devicePath_;
    OpenFailure openFailure_;
    std::unique_ptr<UsbDeviceHandle> handle_;
    int notifyToken_ = -1;
};

}  // namespace velk
