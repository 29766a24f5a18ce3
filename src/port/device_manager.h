#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/shell.h"
#include "port/usb_backend.h"

namespace velk {

struct DeviceRecord {
    std::string hardwareId;
    std::string friendlyName;
    std::string description;
    std::string manufacturer;
    std::string driver;
    int32_t present = 0;
    UsbDeviceNode node;  // identifies the device within the backend
};

// The devices under the USB enumerator, taken when the manager is built.
// Lives for one restart attempt.
class CDeviceMgr {
  public:
    // Properties are read into 300-byte buffers: longer texts are cut.
    static constexpr size_t kPropertyBufferSize = 300;

    CDeviceMgr(UsbBackend& backend, platform::Shell& shell, platform::Clock& clock);

    // 1 when a present device whose hardware id holds both texts was restarted.
    int32_t RestartDevice(std::string_view vendorIdText, std::string_view productIdText);

    const std::vector<DeviceRecord>& Devices() const { return devices_; }

  private:
    UsbBackend& backend_;
    platform::Shell& shell_;
    platform::Clock& clock_;
    std::vector<DeviceRecord> devices_;
};

}  // namespace velk
