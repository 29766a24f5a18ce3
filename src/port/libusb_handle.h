#pragma once

// One open interface of the PLC's USB device through libusb-1.0, as the USB
// port expects of its driver; and libusb's errors as the port's numbers.
// Internal to the libusb backend (velk_ports).

#include <libusb.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "port/usb_backend.h"

namespace velk {

// libusb's error codes (LIBUSB_ERROR_...) and a finished transfer's status,
// as the error numbers of the USB port (usb_error).
int32_t MapLibusbError(int e);
int32_t MapTransferStatus(libusb_transfer_status s);

// The bulk endpoints of the interface the port talks through.
struct BulkEndpoints {
    int interfaceNumber = -1;
    uint8_t in = 0;
    uint8_t out = 0;
};

// Where a handle reports that its device went away.
class UsbRemovalSink {
  public:
    virtual ~UsbRemovalSink() = default;
    virtual void NoticeRemoval(uint16_t vendorId, uint16_t productId) = 0;
};

// Turns libusb's events into what the port expects of the driver. The
// communications-status query answers from an input queue that an IN
// transfer fills; the query starts that transfer when none is in flight.
// One transfer is in flight at a time: a write first cancels a waiting IN
// (the loader port only speaks when asked, and a cancelled transfer still
// hands over what it received).
class LibusbHandle final : public UsbDeviceHandle {
  public:
    LibusbHandle(UsbRemovalSink& removal, libusb_context* ctx, libusb_device_handle* dev,
                 BulkEndpoints ep, UsbInterfaceClass cls);
    ~LibusbHandle() override;

    Io StartWrite(const uint8_t* data, int32_t length, int32_t& count, int32_t& error) override;
    Io StartRead(uint8_t* buffer, int32_t capacity, int32_t& count, int32_t& error) override;
    Io PollTransfer(int32_t& count, int32_t& error) override;
    int32_t QueuedBytes() override;
    void ClearError() override;
    void CancelIo() override;
    bool ResetPipes() override;

  private:
    enum class Last { None, Read, Write };

    static void LIBUSB_CALL OnIn(libusb_transfer* t);
    static void LIBUSB_CALL OnOut(libusb_transfer* t);
    void Pump();
    void SubmitIn();
    void WaitIdle(int ms);
    void Gone();
    int32_t Take(uint8_t* buffer, int32_t capacity);
    // Where the write or the read in flight stands.
    Io WriteOutcome(int32_t& count, int32_t& error) const;
    Io ReadOutcome(int32_t& count, int32_t& error);

    UsbRemovalSink& removal_;
    libusb_context* ctx_;
    libusb_device_handle* dev_;
    BulkEndpoints ep_;
    UsbInterfaceClass cls_;

    libusb_transfer* in_ = nullptr;
    std::vector<uint8_t> inBuf_;
    bool inActive_ = false;
    int32_t inError_ = usb_error::kNone;
    std::deque<uint8_t> queue_;

    libusb_transfer* out_ = nullptr;
    std::vector<uint8_t> outBuf_;
    bool outActive_ = false;
    int32_t outCount_ = 0;
    int32_t outError_ = usb_error::kNone;

    Last last_ = Last::None;
    uint8_t* readBuffer_ = nullptr;
    int32_t readCapacity_ = 0;
    bool gone_ = false;
    bool closing_ = false;
};

}  // namespace velk
