/*
 * Runs one claimed USB interface with two reusable libusb transfers, bulk IN and bulk OUT, behind
 * calls that poll. Finished transfers come back through OnIn and OnOut, which run while libusb
 * handles events, here in Pump and WaitIdle, and leave their result in fields of the handle.
 * QueuedBytes starts the IN transfer and OnIn appends what arrived to the queue; reads only empty
 * that queue. StartWrite gets a waiting IN out of the way before it submits. An IN error stays,
 * and holds back further IN transfers, until ClearError or ResetPipes.
 */
#include "port/libusb_handle.h"

#include <algorithm>
#include <chrono>

namespace velk {

namespace {

// MapTransferStatus gives this for a cancelled transfer, the one status it does not route through
// MapLibusbError.
constexpr int32_t kOperationAborted = 995;
// Enough for any reply of the loader port many times over; the PLC only
// answers requests, so this is a guard, not a working limit.
constexpr size_t kMaxQueuedBytes = 1 << 20;
// Bytes one IN transfer asks for: a multiple of every bulk packet size.
constexpr int kReadAheadSize = 4096;

}  // namespace

// A code without a case gives kGenFailure, the same number as a stalled pipe, so callers cannot
// tell the two apart.
int32_t MapLibusbError(int e) {
    switch (e) {
        case LIBUSB_SUCCESS:
            return usb_error::kNone;
        case LIBUSB_ERROR_IO:
            return usb_error::kIoDevice;
        case LIBUSB_ERROR_INVALID_PARAM:
            return usb_error::kInvalidParameter;
        case LIBUSB_ERROR_ACCESS:
            return usb_error::kAccessDenied;
        case LIBUSB_ERROR_NO_DEVICE:
            return usb_error::kDeviceNotConnected;
        case LIBUSB_ERROR_NOT_FOUND:
            return usb_error::kFileNotFound;
        case LIBUSB_ERROR_BUSY:
            return usb_error::kBusy;
        case LIBUSB_ERROR_TIMEOUT:
            return usb_error::kSemTimeout;
        case LIBUSB_ERROR_OVERFLOW:
            return usb_error::kCrc;
        case LIBUSB_ERROR_PIPE:
            return usb_error::kGenFailure;
        case LIBUSB_ERROR_NO_MEM:
            return usb_error::kNotEnoughMemory;
        default:
            return usb_error::kGenFailure;
    }
}

// A finished transfer's status, as the error the same failure of a call gives.
int32_t MapTransferStatus(libusb_transfer_status s) {
    switch (s) {
        case LIBUSB_TRANSFER_COMPLETED:
            return MapLibusbError(LIBUSB_SUCCESS);
        case LIBUSB_TRANSFER_CANCELLED:
            return kOperationAborted;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return MapLibusbError(LIBUSB_ERROR_TIMEOUT);
        case LIBUSB_TRANSFER_STALL:
            return MapLibusbError(LIBUSB_ERROR_PIPE);
        case LIBUSB_TRANSFER_NO_DEVICE:
            return MapLibusbError(LIBUSB_ERROR_NO_DEVICE);
        case LIBUSB_TRANSFER_OVERFLOW:
            return MapLibusbError(LIBUSB_ERROR_OVERFLOW);
        default:
            return MapLibusbError(LIBUSB_ERROR_IO);
    }
}

// The interface must already be claimed on dev. The handle takes dev over: its destructor releases
// the interface and closes it.
LibusbHandle::LibusbHandle(UsbRemovalSink& removal, libusb_context* ctx, libusb_device_handle* dev,
                           BulkEndpoints ep, UsbInterfaceClass cls)
    : removal_(removal), ctx_(ctx), dev_(dev), ep_(ep), cls_(cls) {
    in_ = libusb_alloc_transfer(0);
    out_ = libusb_alloc_transfer(0);
    inBuf_.resize(kReadAheadSize);
}

LibusbHandle::~LibusbHandle() {
    // Set before the cancel, so that SubmitIn starts nothing new during the teardown.
    closing_ = true;
    CancelIo();
    if (!inActive_ && in_)
        libusb_free_transfer(in_);
    if (!outActive_ && out_)
        libusb_free_transfer(out_);
    // A transfer that never came back is left allocated rather than freed under libusb.
    libusb_release_interface(dev_, ep_.interfaceNumber);
    libusb_close(dev_);
}

void LibusbHandle::Pump() {
    timeval zero{0, 0};
    libusb_handle_events_timeout_completed(ctx_, &zero, nullptr);
}

void LibusbHandle::SubmitIn() {
    // A libusb transfer must not be filled or submitted again while it is in flight.
    if (inActive_ || gone_ || closing_ || !in_)
        return;
    libusb_fill_bulk_transfer(in_, dev_, ep_.in, inBuf_.data(), static_cast<int>(inBuf_.size()),
                              &LibusbHandle::OnIn, this, 0);
    int r = libusb_submit_transfer(in_);
    if (r == 0) {
        inActive_ = true;
        return;
    }
    // Kept as if a running transfer had failed, so the next read reports it.
    inError_ = MapLibusbError(r);
    if (r == LIBUSB_ERROR_NO_DEVICE)
        Gone();
}

void LibusbHandle::Gone() {
    if (gone_)
        return;
    gone_ = true;
    removal_.NoticeRemoval(cls_.vendorId, cls_.productId);
}

void LIBUSB_CALL LibusbHandle::OnIn(libusb_transfer* t) {
    auto* self = static_cast<LibusbHandle*>(t->user_data);
    self->inActive_ = false;
    // Bytes are taken whatever the status, since a cancelled or failed transfer may have received
    // some. Once the queue has reached the limit, new ones are dropped.
    if (t->actual_length > 0 && self->queue_.size() < kMaxQueuedBytes)
        self->queue_.insert(self->queue_.end(), t->buffer, t->buffer + t->actual_length);
    switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
        case LIBUSB_TRANSFER_CANCELLED:
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            self->inError_ = usb_error::kDeviceNotConnected;
            self->Gone();
            break;
        default:
            self->inError_ = MapTransferStatus(t->status);
            break;
    }
}

void LIBUSB_CALL LibusbHandle::OnOut(libusb_transfer* t) {
    auto* self = static_cast<LibusbHandle*>(t->user_data);
    self->outActive_ = false;
    self->outCount_ = t->actual_length;
    self->outError_ = MapTransferStatus(t->status);
    if (t->status == LIBUSB_TRANSFER_NO_DEVICE)
        self->Gone();
}

// Moves the oldest bytes out: with 10 queued and a capacity of 4 it returns 4 and leaves 6. The
// capacity must not be negative, as the cast to size_t would make it huge.
int32_t LibusbHandle::Take(uint8_t* buffer, int32_t capacity) {
    int32_t n =
        static_cast<int32_t>(std::min<size_t>(queue_.size(), static_cast<size_t>(capacity)));
    for (int32_t i = 0; i < n; ++i) {
        buffer[i] = queue_.front();
        queue_.pop_front();
    }
    return n;
}

UsbDeviceHandle::Io LibusbHandle::StartWrite(const uint8_t* data, int32_t length, int32_t& count,
                                             int32_t& error) {
    last_ = Last::Write;
    count = 0;
    if (gone_) {
        error = usb_error::kDeviceNotConnected;
        return Io::Failed;
    }
    if (outActive_ || length < 0) {
        error = outActive_ ? usb_error::kBusy : usb_error::kInvalidParameter;
        return Io::Failed;
    }
    // OnIn puts whatever the cancelled IN had received into the queue, so a later read still gets
    // it. If the cancel does not finish within a second, the write is refused as busy.
    if (inActive_) {
        libusb_cancel_transfer(in_);
        WaitIdle(1000);
        if (inActive_) {
            error = usb_error::kBusy;
            return Io::Failed;
        }
    }
    // libusb reads the buffer until the transfer ends, so the handle keeps its own copy and the
    // caller's data may go after this call.
    outBuf_.assign(data, data + length);
    outCount_ = 0;
    outError_ = usb_error::kNone;
    libusb_fill_bulk_transfer(out_, dev_, ep_.out, outBuf_.data(), length, &LibusbHandle::OnOut,
                              this, 0);
    int r = libusb_submit_transfer(out_);
    if (r != 0) {
        error = MapLibusbError(r);
        if (r == LIBUSB_ERROR_NO_DEVICE)
            Gone();
        return Io::Failed;
    }
    outActive_ = true;
    Pump();
    return WriteOutcome(count, error);
}

// Submits nothing: it notes the buffer and looks in the queue. While the answer is Pending the
// buffer must stay valid, because PollTransfer fills it later.
UsbDeviceHandle::Io LibusbHandle::StartRead(uint8_t* buffer, int32_t capacity, int32_t& count,
                                            int32_t& error) {
    last_ = Last::Read;
    readBuffer_ = buffer;
    readCapacity_ = capacity;
    Pump();
    return ReadOutcome(count, error);
}

UsbDeviceHandle::Io LibusbHandle::PollTransfer(int32_t& count, int32_t& error) {
    Pump();
    if (last_ == Last::Write)
        return WriteOutcome(count, error);
    if (last_ == Last::Read)
        return ReadOutcome(count, error);
    count = 0;
    error = usb_error::kInvalidParameter;
    return Io::Failed;
}

UsbDeviceHandle::Io LibusbHandle::WriteOutcome(int32_t& count, int32_t& error) const {
    count = 0;
    if (outActive_) {
        error = usb_error::kIoIncomplete;
        return Io::Pending;
    }
    count = outCount_;
    error = outError_;
    return error == usb_error::kNone ? Io::Done : Io::Failed;
}

UsbDeviceHandle::Io LibusbHandle::ReadOutcome(int32_t& count, int32_t& error) {
    count = 0;
    // Queued bytes go out before a stored error, so data that came ahead of a failure is not lost.
    // The error argument is left as it was in this case.
    if (!queue_.empty()) {
        count = Take(readBuffer_, readCapacity_);
        return Io::Done;
    }
    if (inError_ != usb_error::kNone) {
        error = inError_;
        return Io::Failed;
    }
    error = usb_error::kIoIncomplete;
    return Io::Pending;
}

int32_t LibusbHandle::QueuedBytes() {
    Pump();
    if (gone_)
        return 0;
    // With an error stored no new IN starts, which keeps the error from being overwritten before
    // the port has dealt with it.
    if (queue_.empty() && inError_ == usb_error::kNone && !inActive_ && !outActive_) {
        SubmitIn();
        Pump();
    }
    if (!queue_.empty())
        return static_cast<int32_t>(queue_.size());
    // A failed IN transfer counts as something to read, so that the read
    // reports its error and the port resets the pipe.
    return inError_ != usb_error::kNone ? 1 : 0;
}

void LibusbHandle::ClearError() {
    inError_ = usb_error::kNone;
}

// Handles events in slices of at most 20 ms until both transfers are back or the time is up. It
// returns nothing, so callers look at the flags again.
void LibusbHandle::WaitIdle(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while ((inActive_ || outActive_) && std::chrono::steady_clock::now() < until) {
        timeval tv{0, 20000};
        libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
    }
}

void LibusbHandle::CancelIo() {
    if (outActive_)
        libusb_cancel_transfer(out_);
    if (inActive_)
        libusb_cancel_transfer(in_);
    WaitIdle(1000);
}

// Both endpoints are tried even if the first fails, and the stored IN error is dropped either way.
// Cancel pending transfers first, as libusb asks before a halt is cleared.
bool LibusbHandle::ResetPipes() {
    int a = libusb_clear_halt(dev_, ep_.in);
    int b = libusb_clear_halt(dev_, ep_.out);
    if (a == LIBUSB_ERROR_NO_DEVICE || b == LIBUSB_ERROR_NO_DEVICE)
        Gone();
    inError_ = usb_error::kNone;
    return a == 0 && b == 0;
}

}  // namespace velk
