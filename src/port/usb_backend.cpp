// The libusb-1.0 backend of the USB port.

#include "port/usb_backend.h"

#include <libusb.h>

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>

namespace velk {

namespace {

// MapStatus returns this for a cancelled transfer, which it does not pass through MapError.
constexpr int32_t kOperationAborted = 995;
// Enough for any reply of the loader port many times over; the PLC only
// answers requests, so this is a guard, not a working limit.
constexpr size_t kMaxQueuedBytes = 1 << 20;
// Bytes one IN transfer asks for: a multiple of every bulk packet size.
constexpr int kReadAheadSize = 4096;
// How often Tick looks for removals while at least one handler is registered. A removal can thus
// wait about this long before its handler runs.
constexpr int kEventTickMs = 100;

// Turns the result of a libusb call into the port's number. Codes not listed fall to kGenFailure,
// which a stalled pipe gives too.
int32_t MapError(int e) {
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
int32_t MapStatus(libusb_transfer_status s) {
    // Going back through MapError keeps one number per failure: a stall gives kGenFailure whether
    // a call returned it or a callback reported it. LIBUSB_TRANSFER_ERROR has no case and ends as
    // kIoDevice.
    switch (s) {
        case LIBUSB_TRANSFER_COMPLETED:
            return MapError(LIBUSB_SUCCESS);
        case LIBUSB_TRANSFER_CANCELLED:
            return kOperationAborted;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return MapError(LIBUSB_ERROR_TIMEOUT);
        case LIBUSB_TRANSFER_STALL:
            return MapError(LIBUSB_ERROR_PIPE);
        case LIBUSB_TRANSFER_NO_DEVICE:
            return MapError(LIBUSB_ERROR_NO_DEVICE);
        case LIBUSB_TRANSFER_OVERFLOW:
            return MapError(LIBUSB_ERROR_OVERFLOW);
        default:
            return MapError(LIBUSB_ERROR_IO);
    }
}

// The devices libusb sees now, released with the object.
class DeviceList {
  public:
    // A negative count is an error code. The list then stays null with size 0, so begin equals end
    // and a loop over it does nothing.
    explicit DeviceList(libusb_context* ctx) {
        ssize_t n = libusb_get_device_list(ctx, &list_);
        if (n < 0) {
            error_ = static_cast<int>(n);
            list_ = nullptr;
        } else {
            size_ = static_cast<size_t>(n);
        }
    }
    ~DeviceList() {
        // The 1 also drops the list's reference on each device. A device opened meanwhile lives
        // on, because its open handle holds a reference of its own.
        if (list_)
            libusb_free_device_list(list_, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // LIBUSB_SUCCESS, or why the list could not be taken.
    int Error() const { return error_; }
    libusb_device** begin() const { return list_; }
    libusb_device** end() const { return list_ + size_; }

  private:
    libusb_device** list_ = nullptr;
    size_t size_ = 0;
    int error_ = LIBUSB_SUCCESS;
};

// Zero means that no endpoint was found yet. It cannot clash with a real one, since endpoint 0 is
// the control endpoint and never bulk.
struct Endpoints {
    int interfaceNumber = -1;
    uint8_t in = 0;
    uint8_t out = 0;
};

// The first interface of the class with a bulk IN and a bulk OUT endpoint.
bool FindInterface(libusb_device* dev, uint8_t cls, Endpoints& found) {
    libusb_config_descriptor* cfg = nullptr;
    // A device that is not configured has no active descriptor, so its first configuration is read
    // instead. If both calls fail there is nothing to free.
    if (libusb_get_active_config_descriptor(dev, &cfg) != 0 &&
        libusb_get_config_descriptor(dev, 0, &cfg) != 0)
        return false;
    bool ok = false;
    for (int i = 0; i < cfg->bNumInterfaces && !ok; ++i) {
        const libusb_interface& itf = cfg->interface[i];
        if (itf.num_altsetting < 1)
            continue;
        // Only alternate setting 0 is looked at, the one in force after a claim unless another is
        // selected.
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        if (alt.bInterfaceClass != cls)
            continue;
        // Fresh for each interface, so that an IN endpoint of one is never paired with an OUT
        // endpoint of another.
        Endpoints e;
        e.interfaceNumber = alt.bInterfaceNumber;
        for (int j = 0; j < alt.bNumEndpoints; ++j) {
            const libusb_endpoint_descriptor& d = alt.endpoint[j];
            // The low two bits of bmAttributes hold the transfer type; the others have meanings of
            // their own and must be masked off.
            if ((d.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            // The top bit of the address is the direction: 0x81 is IN and 0x02 is OUT. The first
            // of each direction wins, and the address is stored with that bit, as libusb expects
            // it.
            if (d.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                if (!e.in)
                    e.in = d.bEndpointAddress;
            } else if (!e.out) {
                e.out = d.bEndpointAddress;
            }
        }
        // The caller's struct is written only for a complete pair, so it keeps its old values when
        // the search fails.
        if (e.in && e.out) {
            found = e;
            ok = true;
        }
    }
    libusb_free_config_descriptor(cfg);
    return ok;
}

// Bus 1, address 4 becomes "001:004". The system assigns a new address when a device is plugged in
// again, so the text names the present attachment and not the device for good.
std::string Location(libusb_device* dev) {
    char text[32];
    std::snprintf(text, sizeof text, "%03u:%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    return text;
}

// Interface 0 of the device at "001:004" becomes "usb:001:004:0", the form ParseInterfacePath
// reads back.
std::string InterfacePath(libusb_device* dev, int interfaceNumber) {
    char text[16];
    std::snprintf(text, sizeof text, ":%d", interfaceNumber);
    return "usb:" + Location(dev) + text;
}

bool ParseInterfacePath(const std::string& path, std::string& location, int& interfaceNumber) {
    unsigned bus = 0, address = 0;
    int itf = -1;
    char tail = 0;
    // The final %c catches trailing text: "usb:1:4:0" converts 3 fields and passes, while
    // "usb:1:4:0x" converts 4 and is refused.
    if (std::sscanf(path.c_str(), "usb:%u:%u:%d%c", &bus, &address, &itf, &tail) != 3)
        return false;
    char text[32];
    // Written again with Location's padding, because the two are compared as text: "usb:1:4:0"
    // gives "001:004".
    std::snprintf(text, sizeof text, "%03u:%03u", bus, address);
    location = text;
    interfaceNumber = itf;
    return itf >= 0;
}

// Index 0 in a device descriptor means that the device has no such string. That, a null handle and
// a failed request all give an empty text.
std::string StringDescriptor(libusb_device_handle* h, uint8_t index) {
    if (!h || index == 0)
        return {};
    unsigned char text[256];
    int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n))
                 : std::string();
}

// Declared ahead because each class needs the other: the backend creates handles, and a handle
// reports removals to the backend. The handle's methods follow the backend for the same reason.
class LibusbBackend;

// Turns libusb's events into what the port expects of the driver. The
// communications-status query answers from an input queue that an IN
// transfer fills; the query starts that transfer when none is in flight.
// One transfer is in flight at a time: a write first cancels a waiting IN
// (the loader port only speaks when asked, and a cancelled transfer still
// hands over what it received).
class LibusbHandle final : public UsbDeviceHandle {
  public:
    // The backend and its context must outlive the handle, whose destructor still handles events
    // on that context.
    LibusbHandle(LibusbBackend& backend, libusb_context* ctx, libusb_device_handle* dev,
                 Endpoints ep, UsbInterfaceClass cls);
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

    LibusbBackend& backend_;
    libusb_context* ctx_;
    libusb_device_handle* dev_;
    Endpoints ep_;
    UsbInterfaceClass cls_;

    // Allocated once and submitted again for each IN. While inActive_ is true, libusb owns both
    // the transfer and the memory of inBuf_, so neither may be changed or freed.
    libusb_transfer* in_ = nullptr;
    std::vector<uint8_t> inBuf_;
    bool inActive_ = false;
    // Stays set until ClearError or ResetPipes. Until then QueuedBytes starts no further IN
    // transfer.
    int32_t inError_ = usb_error::kNone;
    std::deque<uint8_t> queue_;

    libusb_transfer* out_ = nullptr;
    std::vector<uint8_t> outBuf_;
    bool outActive_ = false;
    int32_t outCount_ = 0;
    int32_t outError_ = usb_error::kNone;

    // Which operation PollTransfer has to answer for. A new StartRead or StartWrite replaces it,
    // even when it fails.
    Last last_ = Last::None;
    // The caller's memory, not owned. It is written to when a read finds queued bytes, which may
    // be in a later PollTransfer.
    uint8_t* readBuffer_ = nullptr;
    int32_t readCapacity_ = 0;
    // Never goes back to false: a device that returns needs a new handle.
    bool gone_ = false;
    bool closing_ = false;
};

// Owns the libusb context, finds and opens interfaces on it, and tells registered handlers when a
// device leaves. A removal passes in two steps: NoticeRemoval marks the matching registrations,
// and Tick calls their handlers later from the timer. Device lists are taken afresh in each call,
// so nothing found earlier is kept.
class LibusbBackend final : public UsbBackend {
  public:
    LibusbBackend() {
        // A failed start does not throw. The context stays null, and the methods that need it
        // return the mapped error, false or a null handle.
        initError_ = libusb_init(&ctx_);
        if (initError_ != 0)
            ctx_ = nullptr;
        // The timer only starts with the first registration, and it needs a running Qt event loop
        // in its thread to fire.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.setInterval(kEventTickMs);
    }

    ~LibusbBackend() override {
        // The timer stops first so that no Tick meets a context on its way out, and the callbacks
        // are taken off while the context still exists. Without a context there are no
        // registrations to visit.
        timer_.stop();
        for (auto& [token, reg] : registrations_)
            if (reg.hotplug)
                libusb_hotplug_deregister_callback(ctx_, reg.hotplug);
        if (ctx_)
            libusb_exit(ctx_);
    }

    int32_t ListInterfaces(const UsbInterfaceClass& cls, std::vector<std::string>& paths) override {
        paths.clear();
        // Having no context is an error, but finding no matching device is not: that returns kNone
        // with an empty list.
        if (!ctx_)
            return MapError(initError_);
        DeviceList devices(ctx_);
        if (devices.Error() != LIBUSB_SUCCESS)
            return MapError(devices.Error());
        for (libusb_device* dev : devices) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(dev, &d) != 0)
                continue;
            if (d.idVendor != cls.vendorId || d.idProduct != cls.productId)
                continue;
            // A device adds at most one path, for the first interface that fits. One whose
            // descriptor cannot be read, or without a bulk pair in that class, is passed over.
            Endpoints ep;
            if (FindInterface(dev, cls.interfaceClass, ep))
                paths.push_back(InterfacePath(dev, ep.interfaceNumber));
        }
        return usb_error::kNone;
    }

    std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string& path,
                                                   int32_t& error) override {
        std::string location;
        int itf = -1;
        if (!ctx_ || !ParseInterfacePath(path, location, itf)) {
            error = ctx_ ? usb_error::kFileNotFound : MapError(initError_);
            return nullptr;
        }
        DeviceList devices(ctx_);
        if (devices.Error() != LIBUSB_SUCCESS) {
            error = MapError(devices.Error());
            return nullptr;
        }
        std::unique_ptr<UsbDeviceHandle> result;
        // Stands unless a later step sets something else, so it covers both an absent device and
        // an interface that does not fit.
        error = usb_error::kFileNotFound;
        for (libusb_device* dev : devices) {
            if (Location(dev) != location)
                continue;
            libusb_device_descriptor d{};
            libusb_get_device_descriptor(dev, &d);
            // The path does not carry the interface class, so it is looked up from the active
            // configuration by interface number.
            UsbInterfaceClass cls{d.idVendor, d.idProduct, 0};
            Endpoints ep;
            libusb_config_descriptor* cfg = nullptr;
            if (libusb_get_active_config_descriptor(dev, &cfg) == 0) {
                for (int k = 0; k < cfg->bNumInterfaces; ++k)
                    if (cfg->interface[k].num_altsetting > 0 &&
                        cfg->interface[k].altsetting[0].bInterfaceNumber == itf)
                        cls.interfaceClass = cfg->interface[k].altsetting[0].bInterfaceClass;
                libusb_free_config_descriptor(cfg);
            }
            // FindInterface returns the first match of the class, which must be the one asked for.
            // If interfaces 0 and 1 both fit, a path ending in 1 is refused, in line with
            // ListInterfaces, which would list only 0.
            if (!FindInterface(dev, cls.interfaceClass, ep) || ep.interfaceNumber != itf)
                break;
            libusb_device_handle* h = nullptr;
            int r = libusb_open(dev, &h);
            if (r != 0) {
                error = MapError(r);
                break;
            }
            // A kernel driver bound to the interface would keep the claim from working.
            if (libusb_kernel_driver_active(h, itf) == 1)
                libusb_detach_kernel_driver(h, itf);
            // Bulk transfers need the claim. If it fails, the device handle is closed here because
            // no LibusbHandle owns it yet.
            r = libusb_claim_interface(h, itf);
            if (r != 0) {
                error = MapError(r);
                libusb_close(h);
                break;
            }
            error = usb_error::kNone;
            // From here the LibusbHandle owns h and will release the interface and close it.
            result = std::make_unique<LibusbHandle>(*this, ctx_, h, ep, cls);
            break;
        }
        return result;
    }

    bool ListDevices(bool presentOnly, std::vector<UsbDeviceNode>& nodes) override {
        // libusb only sees present devices, so both lists are the same.
        nodes.clear();
        if (!ctx_)
            return false;
        DeviceList devices(ctx_);
        if (devices.Error() != LIBUSB_SUCCESS)
            return false;
        for (libusb_device* dev : devices) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(dev, &d) != 0)
                continue;
            UsbDeviceNode node;
            char id[64];
            // The numbers are padded to four hex digits: vendor 0x1A, product 0x2 and release
            // 0x100 give "USB\VID_001A&PID_0002&REV_0100".
            std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X&REV_%04X", d.idVendor, d.idProduct,
                          d.bcdDevice);
            node.hardwareId = id;
            node.location = Location(dev);
            libusb_device_handle* h = nullptr;
            // The texts can only be read from an opened device. One that cannot be opened, for
            // want of rights say, is still listed with its id and location.
            if (libusb_open(dev, &h) == 0) {
                node.description = StringDescriptor(h, d.iProduct);
                node.manufacturer = StringDescriptor(h, d.iManufacturer);
                libusb_close(h);
            }
            nodes.push_back(std::move(node));
        }
        return true;
    }

    bool RestartDevice(const UsbDeviceNode& node) override {
        if (!ctx_)
            return false;
        // A list that could not be taken is empty, so the loop is skipped and the result is false.
        DeviceList devices(ctx_);
        bool ok = false;
        for (libusb_device* dev : devices) {
            // The node is found by bus and address, so it has to come from a list taken since the
            // device was last plugged in.
            if (Location(dev) != node.location)
                continue;
            libusb_device_handle* h = nullptr;
            if (libusb_open(dev, &h) == 0) {
                int r = libusb_reset_device(h);
                // NOT_FOUND: the device came back as a new node, which is a restart too.
                ok = r == 0 || r == LIBUSB_ERROR_NOT_FOUND;
                // The handle is closed whatever the reset returned; after NOT_FOUND it is of no
                // further use, as the device has to be found and opened again.
                libusb_close(h);
            }
            break;
        }
        return ok;
    }

    int32_t RegisterRemoval(const UsbInterfaceClass& cls, RemovalHandler handler,
                            int& token) override {
        if (!ctx_)
            return MapError(initError_);
        Registration reg;
        reg.cls = cls;
        reg.handler = std::move(handler);
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
            // Not fatal when it fails: a failing transfer still tells us.
            if (libusb_hotplug_register_callback(
                    ctx_, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS, cls.vendorId,
                    cls.productId, LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBackend::OnHotplug, this,
                    &reg.hotplug) != LIBUSB_SUCCESS)
                reg.hotplug = 0;
        }
        // Tokens count up from 1 and are not reused after an unregister, so an old token cannot
        // hit a newer registration.
        token = nextToken_++;
        registrations_.emplace(token, std::move(reg));
        if (!timer_.isActive())
            timer_.start();
        return usb_error::kNone;
    }

    void UnregisterRemoval(int token) override {
        // An unknown token is ignored, so unregistering twice does no harm.
        auto it = registrations_.find(token);
        if (it == registrations_.end())
            return;
        if (it->second.hotplug)
            libusb_hotplug_deregister_callback(ctx_, it->second.hotplug);
        registrations_.erase(it);
        // Tick only serves registrations. Open handles handle events themselves in Pump, so they
        // do not need the timer.
        if (registrations_.empty())
            timer_.stop();
    }

    // A device of the class went away (seen by a transfer or by hot-plug).
    void NoticeRemoval(uint16_t vendorId, uint16_t productId) {
        // Only marks, because this can run inside a transfer's callback. A handler called from
        // there could destroy the handle whose transfer is just being completed. The interface
        // class is not compared, so every registration for this vendor and product is marked.
        for (auto& [token, reg] : registrations_)
            if (reg.cls.vendorId == vendorId && reg.cls.productId == productId)
                reg.pending = true;
    }

  private:
    struct Registration {
        UsbInterfaceClass cls;
        RemovalHandler handler;
        // Zero means there is no hot-plug callback to take off again.
        libusb_hotplug_callback_handle hotplug = 0;
        bool pending = false;
    };

    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event,
                                     void* user) {
        // The descriptor can still be read for a device that has left, since libusb keeps it in
        // memory.
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev, &d) == 0)
            static_cast<LibusbBackend*>(user)->NoticeRemoval(d.idVendor, d.idProduct);
        // Zero keeps the callback registered for later removals; any other value would take it
        // off.
        return 0;
    }

    // Lets libusb deliver waiting events first, so that a removal seen in this very pass reaches
    // its handler at once.
    void Tick() {
        timeval zero{0, 0};
        libusb_handle_events_timeout_completed(ctx_, &zero, nullptr);
        // Tokens are collected before any handler runs, because a handler that erases a
        // registration would break a loop over the map itself.
        std::vector<int> due;
        for (auto& [token, reg] : registrations_)
            if (reg.pending)
                due.push_back(token);
        for (int token : due) {
            // A handler may unregister itself or others: look each one up again.
            auto it = registrations_.find(token);
            if (it == registrations_.end() || !it->second.pending)
                continue;
            // Cleared before the call, so that a removal noticed while the handler runs is kept
            // for the next Tick.
            it->second.pending = false;
            // Called through a copy: a handler that unregisters itself erases the map entry, and
            // the function in it would be destroyed while running.
            RemovalHandler handler = it->second.handler;
            handler();
        }
    }

    libusb_context* ctx_ = nullptr;
    int initError_ = 0;
    QTimer timer_;
    std::map<int, Registration> registrations_;
    int nextToken_ = 1;
};

// ---- LibusbHandle ------------------------------------------------------------

LibusbHandle::LibusbHandle(LibusbBackend& backend, libusb_context* ctx, libusb_device_handle* dev,
                           Endpoints ep, UsbInterfaceClass cls)
    : backend_(backend), ctx_(ctx), dev_(dev), ep_(ep), cls_(cls) {
    // The argument counts isochronous packets, which bulk transfers do not have.
    in_ = libusb_alloc_transfer(0);
    out_ = libusb_alloc_transfer(0);
    inBuf_.resize(kReadAheadSize);
}

LibusbHandle::~LibusbHandle() {
    // Blocks a new IN. CancelIo then waits up to a second for the callbacks, which must have come
    // before the transfers and their buffers may go.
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

// The zero timeout handles what is ready and returns at once. OnIn and OnOut can run inside this
// call, so the flags, the queue and the errors may differ after it.
void LibusbHandle::Pump() {
    timeval zero{0, 0};
    libusb_handle_events_timeout_completed(ctx_, &zero, nullptr);
}

void LibusbHandle::SubmitIn() {
    if (inActive_ || gone_ || closing_ || !in_)
        return;
    // A timeout of 0 means no limit: the IN waits until data comes, it fails or it is cancelled. A
    // short packet ends it early, so a 20-byte reply completes without filling the 4096 bytes.
    libusb_fill_bulk_transfer(in_, dev_, ep_.in, inBuf_.data(), static_cast<int>(inBuf_.size()),
                              &LibusbHandle::OnIn, this, 0);
    int r = libusb_submit_transfer(in_);
    if (r == 0) {
        inActive_ = true;
        return;
    }
    inError_ = MapError(r);
    if (r == LIBUSB_ERROR_NO_DEVICE)
        Gone();
}

void LibusbHandle::Gone() {
    // Several paths can find the device missing, but the backend is told once per handle.
    if (gone_)
        return;
    gone_ = true;
    backend_.NoticeRemoval(cls_.vendorId, cls_.productId);
}

void LIBUSB_CALL LibusbHandle::OnIn(libusb_transfer* t) {
    auto* self = static_cast<LibusbHandle*>(t->user_data);
    self->inActive_ = false;
    if (t->actual_length > 0 && self->queue_.size() < kMaxQueuedBytes)
        self->queue_.insert(self->queue_.end(), t->buffer, t->buffer + t->actual_length);
    switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
        // Cancelling is routine here, done by StartWrite and CancelIo, so it leaves no error
        // behind.
        case LIBUSB_TRANSFER_CANCELLED:
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            self->inError_ = usb_error::kDeviceNotConnected;
            self->Gone();
            break;
        default:
            self->inError_ = MapStatus(t->status);
            break;
    }
}

void LIBUSB_CALL LibusbHandle::OnOut(libusb_transfer* t) {
    auto* self = static_cast<LibusbHandle*>(t->user_data);
    self->outActive_ = false;
    // The count is kept for a failed write too, so the port can learn how much went out.
    self->outCount_ = t->actual_length;
    self->outError_ = MapStatus(t->status);
    if (t->status == LIBUSB_TRANSFER_NO_DEVICE)
        self->Gone();
}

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
    // The IN that QueuedBytes left waiting is withdrawn first. WaitIdle has to run OnIn before
    // inActive_ falls, so the flag is tested again afterwards.
    if (inActive_) {
        libusb_cancel_transfer(in_);
        WaitIdle(1000);
        if (inActive_) {
            error = usb_error::kBusy;
            return Io::Failed;
        }
    }
    outBuf_.assign(data, data + length);
    outCount_ = 0;
    outError_ = usb_error::kNone;
    libusb_fill_bulk_transfer(out_, dev_, ep_.out, outBuf_.data(), length, &LibusbHandle::OnOut,
                              this, 0);
    int r = libusb_submit_transfer(out_);
    if (r != 0) {
        error = MapError(r);
        if (r == LIBUSB_ERROR_NO_DEVICE)
            Gone();
        return Io::Failed;
    }
    outActive_ = true;
    // A quick write may already be finished after this, and then the call returns Done without a
    // poll.
    Pump();
    return WriteOutcome(count, error);
}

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
    // Polling before any read or write was started is answered as an invalid parameter.
    if (last_ == Last::Write)
        return WriteOutcome(count, error);
    if (last_ == Last::Read)
        return ReadOutcome(count, error);
    count = 0;
    error = usb_error::kInvalidParameter;
    return Io::Failed;
}

// Changes nothing, so asking again after the end gives the same count and error until the next
// StartWrite.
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
    if (!queue_.empty()) {
        count = Take(readBuffer_, readCapacity_);
        return Io::Done;
    }
    // Reached only with an empty queue. The error is not cleared by reporting it, so further reads
    // fail the same way.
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
    // Starts an IN only when nothing is queued, failed or in flight. The query before a read is
    // thus what sets reception going; StartRead by itself never does.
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

void LibusbHandle::WaitIdle(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The wait ends early once both flags are down. Since the clock is checked between slices of
    // 20 ms, it can overrun the limit by about one slice.
    while ((inActive_ || outActive_) && std::chrono::steady_clock::now() < until) {
        timeval tv{0, 20000};
        libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
    }
}

// Cancelling only asks libusb to stop; a transfer is over when its callback has run, hence the
// wait. Bytes already received stay in the queue.
void LibusbHandle::CancelIo() {
    if (outActive_)
        libusb_cancel_transfer(out_);
    if (inActive_)
        libusb_cancel_transfer(in_);
    WaitIdle(1000);
}

bool LibusbHandle::ResetPipes() {
    int a = libusb_clear_halt(dev_, ep_.in);
    int b = libusb_clear_halt(dev_, ep_.out);
    if (a == LIBUSB_ERROR_NO_DEVICE || b == LIBUSB_ERROR_NO_DEVICE)
        Gone();
    // Cleared even when a reset failed, so that QueuedBytes may start an IN again and a lasting
    // fault shows up afresh.
    inError_ = usb_error::kNone;
    return a == 0 && b == 0;
}

}  // namespace

// Every call makes a new backend with a context of its own. The pointer is not null even if libusb
// could not start; the backend's methods report that.
std::shared_ptr<UsbBackend> CreateLibusbBackend() {
    return std::make_shared<LibusbBackend>();
}

}  // namespace velk
