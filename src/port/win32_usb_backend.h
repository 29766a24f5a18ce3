#pragma once

// The USB port's stack on Windows: the PLC's own USB driver. SetupAPI finds
// the present device of the driver's interface class, the device file is
// opened overlapped without sharing and read and written as the driver
// expects, and a hidden window takes the class's device-change notices. The
// Windows twin of the libusb backend; no Windows header leaks from here.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "port/usb_backend.h"

namespace velk {

class CWin32UsbBackend final : public UsbBackend {
  public:
    // The driver's pipe-reset request: device type 0x22, function 1,
    // method-neither, any access.
    static constexpr uint32_t kPipeResetControlCode = 0x220007;
    // Window name of the hidden notice window.
    static constexpr const wchar_t* kNoticeWindowName = L"COMM";
    static constexpr const wchar_t* kNoticeWindowClass = L"VelkUsbNotice";

    // interfacePath: when not empty, the device file that stands for the
    // interface at member 0 instead of what SetupAPI finds (a COM port the
    // tests map to a simulator; the driver answers the status query as a
    // COM port does). Everything else stays the system's.
    explicit CWin32UsbBackend(std::string interfacePath = {});
    ~CWin32UsbBackend() override;
    CWin32UsbBackend(const CWin32UsbBackend&) = delete;
    CWin32UsbBackend& operator=(const CWin32UsbBackend&) = delete;

    UsbInterfaceLookup FindInterface(const UsbInterfaceClass& cls, int memberIndex) override;
    std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string& path,
                                                   int32_t& error) override;
    std::string ErrorText(int32_t error) const override;
    bool ListDevices(bool presentOnly, std::vector<UsbDeviceNode>& nodes) override;
    bool RestartDevice(const UsbDeviceNode& node) override;
    int32_t RegisterRemoval(const UsbInterfaceClass& cls, RemovalHandler handler,
                            int& token) override;
    void UnregisterRemoval(int token) override;

    // The hidden notice window (an HWND), null until a registration made it.
    void* NoticeWindow() const { return window_; }
    // Pipe resets sent to the driver, and the system's error of the last
    // (0 when it succeeded).
    int PipeResets() const { return pipeResets_; }
    uint32_t LastPipeResetError() const { return lastPipeResetError_; }

    // WM_DEVICECHANGE of the notice window.
    void OnDeviceChange(uintptr_t event, const void* data);
    void NotePipeReset(uint32_t error) {
        ++pipeResets_;
        lastPipeResetError_ = error;
    }

  private:
    struct Registration {
        std::array<uint8_t, 16> guid{};
        RemovalHandler handler;
        void* notify = nullptr;  // HDEVNOTIFY
    };
    bool EnsureWindow(uint32_t& error);

    std::string interfacePath_;
    void* window_ = nullptr;  // HWND
    std::map<int, Registration> registrations_;
    int nextToken_ = 1;
    int pipeResets_ = 0;
    uint32_t lastPipeResetError_ = 0;
};

}  // namespace velk
