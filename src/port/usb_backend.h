#pragma once

// The small layer between CUSB / CDeviceMgr and the USB stack. The port's
// contract lives in CUSB (velk_core); the implementations of this interface,
// libusb-1.0 and the PLC's own driver on Windows, live in velk_ports. Tests
// give a fake.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace velk {

// Error numbers the USB port records and traces. They are the numbers the
// PLC's driver has always reported, so old traces stay comparable.
namespace usb_error {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kNotEnoughMemory = 8;
inline constexpr int32_t kCrc = 23;
inline constexpr int32_t kGenFailure = 31;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kSemTimeout = 121;
inline constexpr int32_t kBusy = 170;
inline constexpr int32_t kNoMoreItems = 259;
inline constexpr int32_t kIoIncomplete = 996;
inline constexpr int32_t kIoPending = 997;
inline constexpr int32_t kIoDevice = 1117;
inline constexpr int32_t kDeviceNotConnected = 1167;
}  // namespace usb_error

// What identifies the PLC's USB device to the stack. libusb finds devices
// with these ids that have an interface of this class code with a bulk IN and
// a bulk OUT endpoint; the PLC's own driver on Windows exposes the device as
// an interface of the class guid.
struct UsbInterfaceClass {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t interfaceClass = 0xFF;
    // The bytes of the system's GUID structure (its first three fields
    // little-endian), as PortSettings::interfaceGuid carries them.
    std::array<uint8_t, 16> guid{};

    bool operator==(const UsbInterfaceClass&) const = default;
};

// Configuration values of the USB port (settings group "USB"):
//   VendorId        "VID_" + 4 hex digits, default VID_F1E0
//   ProductId       "PID_" + 4 hex digits, default PID_0C21
//   InterfaceClass  interface class code, hex, default FF (vendor specific)
//   InterfaceGuid   the driver's device-interface class (Windows),
//                   default {5B3A6E1C-0D27-4F84-9A6B-2E71C8D40F93}
// VELK_USB_<name> in the environment (VELK_USB_ProductId=PID_0042) wins over
// the setting. A value that does not parse keeps its default.
struct UsbConfig {
    static constexpr uint16_t kDefaultVendorId = 0xF1E0;
    static constexpr uint16_t kDefaultProductId = 0x0C21;
    static constexpr uint8_t kDefaultInterfaceClass = 0xFF;
    static constexpr const char* kDefaultInterfaceGuid = "{5B3A6E1C-0D27-4F84-9A6B-2E71C8D40F93}";

    UsbConfig();

    uint16_t vendorId = kDefaultVendorId;
    uint16_t productId = kDefaultProductId;
    uint8_t interfaceClass = kDefaultInterfaceClass;
    std::array<uint8_t, 16> interfaceGuid{};

    // "VID_F1E0" / "PID_0C21": upper-case, as hardware ids are matched.
    std::string VendorIdText() const;
    std::string ProductIdText() const;
    UsbInterfaceClass InterfaceClass() const {
        return {vendorId, productId, interfaceClass, interfaceGuid};
    }

    static UsbConfig Load(platform::Settings* settings);
};

// "{5B3A6E1C-0D27-4F84-9A6B-2E71C8D40F93}" (braces optional, any case) into
// the bytes of the GUID structure; false, guid unchanged, when it does not parse.
bool ParseGuidText(std::string_view text, std::array<uint8_t, 16>& guid);
// The braced upper-case text of a GUID.
std::string GuidText(const std::array<uint8_t, 16>& guid);

// Parses "VID_1A2b" (prefix compared without regard to case) into id.
bool ParseUsbIdText(std::string_view text, std::string_view prefix, uint16_t& id);

// One open device interface: the overlapped-I/O file of the driver.
class UsbDeviceHandle {
  public:
    enum class Io { Done, Pending, Failed };

    virtual ~UsbDeviceHandle() = default;

    // Start a transfer. Done: count holds the bytes moved. Pending: poll it
    // with PollTransfer. Failed: error holds the reason. The buffer of a read
    // must stay valid until the transfer is done or cancelled.
    virtual Io StartWrite(const uint8_t* data, int32_t length, int32_t& count, int32_t& error) = 0;
    virtual Io StartRead(uint8_t* buffer, int32_t capacity, int32_t& count, int32_t& error) = 0;
    // The transfer started last, without waiting. Pending sets error to
    // usb_error::kIoIncomplete.
    virtual Io PollTransfer(int32_t& count, int32_t& error) = 0;

    // The communications-status query: bytes received and not yet read.
    virtual int32_t QueuedBytes() = 0;
    // Clears the device's error state.
    virtual void ClearError() = 0;
    // Cancels every transfer in flight.
    virtual void CancelIo() = 0;
    // The pipe reset: clears the halt of both endpoints. true on success.
    virtual bool ResetPipes() = 0;
};

struct UsbInterfaceLookup {
    enum class Stage { Found, SetNotRead, NoMember };
    Stage stage = Stage::NoMember;
    int32_t error = usb_error::kNone;
    std::string path;  // when found
    std::vector<std::string> traces;
};

// A device node on the USB bus, as the device manager lists it.
struct UsbDeviceNode {
    std::string hardwareId;  // "USB\VID_F1E0&PID_0C21&REV_0100"
    std::string friendlyName;
    std::string description;
    std::string manufacturer;
    std::string driver;
    std::string location;  // identifies the node for RestartDevice
};

class UsbBackend {
  public:
    virtual ~UsbBackend() = default;

    // The present interface at memberIndex of the class, in enumeration
    // order. Not found: stage says whether the set of the class could be
    // read at all, error why not (the system's code), and traces name the
    // calls of the stack that failed, as the port traces them.
    virtual UsbInterfaceLookup FindInterface(const UsbInterfaceClass& cls, int memberIndex) = 0;
    // nullptr and error set when the interface cannot be opened.
    virtual std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string& path,
                                                           int32_t& error) = 0;
    // An error of this stack (usb_error or the system's code) in words.
    virtual std::string ErrorText(int32_t error) const;

    // Every device node under the USB enumerator; with presentOnly false the
    // list may also hold nodes that are known but absent. false on failure.
    virtual bool ListDevices(bool presentOnly, std::vector<UsbDeviceNode>& nodes) = 0;
    // Restarts the device node (a port reset). true on success.
    virtual bool RestartDevice(const UsbDeviceNode& node) = 0;

    // Removal notices for devices of the class. The handler is called from
    // the event loop, never inside another call of this interface. Returns
    // usb_error::kNone and sets token, or the error.
    using RemovalHandler = std::function<void()>;
    virtual int32_t RegisterRemoval(const UsbInterfaceClass& cls, RemovalHandler handler,
                                    int& token) = 0;
    virtual void UnregisterRemoval(int token) = 0;
};

// The system's USB stack (velk_ports): libusb-1.0 on Linux, the PLC's own
// driver through SetupAPI on Windows.
std::shared_ptr<UsbBackend> CreateSystemUsbBackend();

// The libusb-1.0 backend (velk_ports). Removal is seen through the hot-plug
// callback and through any transfer that fails with LIBUSB_ERROR_NO_DEVICE
// (hot-plug events do not reach every machine, containers among them).
// Notices are delivered from the Qt event loop.
std::shared_ptr<UsbBackend> CreateLibusbBackend();

}  // namespace velk
