// The libusb-1.0 backend of the USB port: enumeration, opening, restart
// and removal notices. The open interface is LibusbHandle.

#include <QTimer>
#include <cstdio>
#include <map>

#include "port/libusb_handle.h"
#include "port/usb_backend.h"

namespace velk {

namespace {

// libusb reports hot-plug events only while its events are being handled, so this interval bounds
// roughly how late a removal is noticed.
constexpr int kEventTickMs = 100;

// The devices libusb sees now, released with the object.
class DeviceList {
  public:
    // The call returns a count or a negative error code. On an error the list stays null with size
    // 0, so a loop over the object runs zero times.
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
        // The 1 also drops the list's reference to each device, so a device pointer must not be
        // used after this object unless something else, such as an open handle, holds one.
        if (list_)
            libusb_free_device_list(list_, 1);
    }
    // A copy would free the same list twice.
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

// The first interface of the class with a bulk IN and a bulk OUT endpoint.
bool FindBulkInterface(libusb_device* dev, uint8_t cls, BulkEndpoints& found) {
    libusb_config_descriptor* cfg = nullptr;
    // A device that is not configured has no active configuration; its first one is then read
    // instead.
    if (libusb_get_active_config_descriptor(dev, &cfg) != 0 &&
        libusb_get_config_descriptor(dev, 0, &cfg) != 0)
        return false;
    bool ok = false;
    for (int i = 0; i < cfg->bNumInterfaces && !ok; ++i) {
        const libusb_interface& itf = cfg->interface[i];
        if (itf.num_altsetting < 1)
            continue;
        // Only the first listed alternate setting is examined; nothing in this file selects
        // another.
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        if (alt.bInterfaceClass != cls)
            continue;
        BulkEndpoints e;
        e.interfaceNumber = alt.bInterfaceNumber;
        for (int j = 0; j < alt.bNumEndpoints; ++j) {
            const libusb_endpoint_descriptor& d = alt.endpoint[j];
            // The low two bits of bmAttributes hold the transfer type.
            if ((d.bmAttributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            // The top bit of the address is the direction: 0x81 is taken as in, 0x02 as out. The
            // first endpoint of each direction wins, and 0 can mean "none yet" because endpoint 0
            // is the control endpoint and is not listed here.
            if (d.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                if (!e.in)
                    e.in = d.bEndpointAddress;
            } else if (!e.out) {
                e.out = d.bEndpointAddress;
            }
        }
        // found is written only when both directions are there; on false the caller's value is
        // unchanged.
        if (e.in && e.out) {
            found = e;
            ok = true;
        }
    }
    libusb_free_config_descriptor(cfg);
    return ok;
}

// Bus and address as text, such as "001:005". It names a device only while it stays connected,
// since plugging it in again usually gives a new address.
std::string Location(libusb_device* dev) {
    char text[32];
    std::snprintf(text, sizeof text, "%03u:%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    return text;
}

// Interface 0 of the device at "001:005" becomes "usb:001:005:0", the form ParseInterfacePath
// takes apart.
std::string InterfacePath(libusb_device* dev, int interfaceNumber) {
    char text[16];
    std::snprintf(text, sizeof text, ":%d", interfaceNumber);
    return "usb:" + Location(dev) + text;
}

bool ParseInterfacePath(const std::string& path, std::string& location, int& interfaceNumber) {
    unsigned bus = 0, address = 0;
    int itf = -1;
    char tail = 0;
    // The final %c catches trailing text: "usb:001:005:0x" converts four items and is refused, as
    // is a path with a number missing.
    if (std::sscanf(path.c_str(), "usb:%u:%u:%d%c", &bus, &address, &itf, &tail) != 3)
        return false;
    // Formatting the numbers again restores the padding Location uses, so "usb:1:5:0" still
    // matches "001:005".
    char text[32];
    std::snprintf(text, sizeof text, "%03u:%03u", bus, address);
    location = text;
    interfaceNumber = itf;
    return itf >= 0;
}

// Gives empty text for a null handle, for index 0 (which means the device has no such string) and
// for a failed read.
std::string StringDescriptor(libusb_device_handle* h, uint8_t index) {
    if (!h || index == 0)
        return {};
    unsigned char text[256];
    int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n))
                 : std::string();
}

// Each operation takes a fresh device list; between calls a device is known only by its path or
// location text. Removals travel in two steps: NoticeRemoval marks the matching registrations, and
// Tick later runs their handlers. Nothing here is locked, so calls belong on the thread whose
// event loop runs timer_.
class LibusbBackend final : public UsbBackend, public UsbRemovalSink {
  public:
    // A failed init still leaves a usable object: ctx_ is null, initError_ keeps the reason, and
    // the operations that need libusb check for this first. The timer is only connected here; the
    // first registration starts it.
    LibusbBackend() {
        initError_ = libusb_init(&ctx_);
        if (initError_ != 0)
            ctx_ = nullptr;
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.setInterval(kEventTickMs);
    }

    ~LibusbBackend() override {
        // The hot-plug callbacks carry a pointer to this object, so they are deregistered first
        // and the context goes last.
        timer_.stop();
        for (auto& [token, reg] : registrations_)
            if (reg.hotplug)
                libusb_hotplug_deregister_callback(ctx_, reg.hotplug);
        if (ctx_)
            libusb_exit(ctx_);
    }

    UsbInterfaceLookup FindInterface(const UsbInterfaceClass& cls, int memberIndex) override {
        UsbInterfaceLookup found;
        int listError = ctx_ ? LIBUSB_SUCCESS : initError_;
        std::vector<std::string> paths;
        if (ctx_) {
            DeviceList devices(ctx_);
            listError = devices.Error();
            for (libusb_device* dev : devices) {
                libusb_device_descriptor d{};
                if (libusb_get_device_descriptor(dev, &d) != 0)
                    continue;
                if (d.idVendor != cls.vendorId || d.idProduct != cls.productId)
                    continue;
                BulkEndpoints ep;
                if (FindBulkInterface(dev, cls.interfaceClass, ep))
                    paths.push_back(InterfacePath(dev, ep.interfaceNumber));
            }
        }
        // A failed init and a failed listing share this stage; ctx_ tells them apart for the trace
        // text.
        if (listError != LIBUSB_SUCCESS) {
            found.stage = UsbInterfaceLookup::Stage::SetNotRead;
            found.error = MapLibusbError(listError);
            found.traces.push_back(ctx_ ? "libusb_get_device_list fail\n" : "libusb_init fail\n");
            return found;
        }
        // memberIndex counts matches in list order, at most one interface per device. With two
        // matching devices, 0 and 1 are found and 2 ends here with kNoMoreItems.
        if (memberIndex < 0 || static_cast<size_t>(memberIndex) >= paths.size()) {
            found.stage = UsbInterfaceLookup::Stage::NoMember;
            found.error = usb_error::kNoMoreItems;
            found.traces.push_back("libusb: no device of the ids with an interface of the class\n");
            return found;
        }
        found.stage = UsbInterfaceLookup::Stage::Found;
        found.path = paths[static_cast<size_t>(memberIndex)];
        return found;
    }

    // Finds the device again by the location in the path, reads its endpoints afresh and claims
    // the interface. error is set on every return: kNone with a handle, a reason with null.
    std::unique_ptr<UsbDeviceHandle> OpenInterface(const std::string& path,
                                                   int32_t& error) override {
        std::string location;
        int itf = -1;
        if (!ctx_ || !ParseInterfacePath(path, location, itf)) {
            error = ctx_ ? usb_error::kFileNotFound : MapLibusbError(initError_);
            return nullptr;
        }
        DeviceList devices(ctx_);
        if (devices.Error() != LIBUSB_SUCCESS) {
            error = MapLibusbError(devices.Error());
            return nullptr;
        }
        std::unique_ptr<UsbDeviceHandle> result;
        // Stands when no device is at the location or its interface does not fit; a failed open or
        // claim replaces it.
        error = usb_error::kFileNotFound;
        for (libusb_device* dev : devices) {
            if (Location(dev) != location)
                continue;
            libusb_device_descriptor d{};
            libusb_get_device_descriptor(dev, &d);
            UsbInterfaceClass cls{d.idVendor, d.idProduct, 0};
            BulkEndpoints ep;
            libusb_config_descriptor* cfg = nullptr;
            // The path does not carry the interface class, so it is looked up by interface number,
            // for the search below and for the new handle.
            if (libusb_get_active_config_descriptor(dev, &cfg) == 0) {
                for (int k = 0; k < cfg->bNumInterfaces; ++k)
                    if (cfg->interface[k].num_altsetting > 0 &&
                        cfg->interface[k].altsetting[0].bInterfaceNumber == itf)
                        cls.interfaceClass = cfg->interface[k].altsetting[0].bInterfaceClass;
                libusb_free_config_descriptor(cfg);
            }
            // FindBulkInterface yields the first fitting interface of the class, so a path naming
            // a later one is refused. The loop ends either way, because the location has already
            // matched.
            if (!FindBulkInterface(dev, cls.interfaceClass, ep) || ep.interfaceNumber != itf)
                break;
            libusb_device_handle* h = nullptr;
            int r = libusb_open(dev, &h);
            if (r != 0) {
                error = MapLibusbError(r);
                break;
            }
            // A kernel driver bound to the interface would keep the claim from working.
            if (libusb_kernel_driver_active(h, itf) == 1)
                libusb_detach_kernel_driver(h, itf);
            // Transfers on an interface require a claim. If it fails, h must be closed here, as no
            // LibusbHandle has received it yet.
            r = libusb_claim_interface(h, itf);
            if (r != 0) {
                error = MapLibusbError(r);
                libusb_close(h);
                break;
            }
            error = usb_error::kNone;
            // The handle keeps a reference to this backend as its removal sink, so the backend
            // must outlive it.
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
            // Follows the pattern of Windows hardware ids: vendor 0x1a2b, product 0x0001 and
            // revision 0x0100 give USB\VID_1A2B&PID_0001&REV_0100. The digits are upper case,
            // which matters to a case-sensitive search.
            std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X&REV_%04X", d.idVendor, d.idProduct,
                          d.bcdDevice);
            node.hardwareId = id;
            node.location = Location(dev);
            libusb_device_handle* h = nullptr;
            // Opening can fail for lack of access rights; the device is then still listed, without
            // its description and manufacturer.
            if (libusb_open(dev, &h) == 0) {
                node.description = StringDescriptor(h, d.iProduct);
                node.manufacturer = StringDescriptor(h, d.iManufacturer);
                libusb_close(h);
            }
            nodes.push_back(std::move(node));
        }
        return true;
    }

    // Goes by the location alone, so the node should come from a recent ListDevices. If the device
    // has since moved to another address, nothing matches and the result is false.
    bool RestartDevice(const UsbDeviceNode& node) override {
        if (!ctx_)
            return false;
        DeviceList devices(ctx_);
        bool ok = false;
        for (libusb_device* dev : devices) {
            if (Location(dev) != node.location)
                continue;
            libusb_device_handle* h = nullptr;
            if (libusb_open(dev, &h) == 0) {
                int r = libusb_reset_device(h);
                // NOT_FOUND: the device came back as a new node, which is a restart too.
                ok = r == 0 || r == LIBUSB_ERROR_NOT_FOUND;
                // The handle must be closed even after NOT_FOUND, when it can no longer be used to
                // talk to the device.
                libusb_close(h);
            }
            break;
        }
        return ok;
    }

    // Gives a token for UnregisterRemoval, or the init error with token untouched. Vendor and
    // product ids decide which removals count; the interface class in cls is not compared.
    int32_t RegisterRemoval(const UsbInterfaceClass& cls, RemovalHandler handler,
                            int& token) override {
        if (!ctx_)
            return MapLibusbError(initError_);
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
        // Tokens count up and are not handed out again after removal, so an old token does not hit
        // a newer registration.
        token = nextToken_++;
        registrations_.emplace(token, std::move(reg));
        // Needed even without hot-plug support, because Tick also delivers the removals that a
        // transfer reports.
        if (!timer_.isActive())
            timer_.start();
        return usb_error::kNone;
    }

    // An unknown token is ignored, so unregistering twice does no harm. A handler may call this
    // while Tick runs it.
    void UnregisterRemoval(int token) override {
        auto it = registrations_.find(token);
        if (it == registrations_.end())
            return;
        if (it->second.hotplug)
            libusb_hotplug_deregister_callback(ctx_, it->second.hotplug);
        registrations_.erase(it);
        if (registrations_.empty())
            timer_.stop();
    }

    // A device of the class went away (seen by a transfer or by hot-plug).
    void NoticeRemoval(uint16_t vendorId, uint16_t productId) override {
        // Only sets a mark, so no handler runs inside the libusb callback or transfer that brought
        // the news. Several notices before the next tick, say from a transfer and from hot-plug,
        // lead to one handler call.
        for (auto& [token, reg] : registrations_)
            if (reg.cls.vendorId == vendorId && reg.cls.productId == productId)
                reg.pending = true;
    }

  private:
    struct Registration {
        UsbInterfaceClass cls;
        RemovalHandler handler;
        // 0 means no hot-plug callback, and then there is nothing to deregister.
        libusb_hotplug_callback_handle hotplug = 0;
        bool pending = false;
    };

    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event,
                                     void* user) {
        // The descriptor is still readable for a device that has left, because libusb keeps it in
        // memory.
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(dev, &d) == 0)
            static_cast<LibusbBackend*>(user)->NoticeRemoval(d.idVendor, d.idProduct);
        // 0 keeps the callback registered; 1 would make libusb remove it.
        return 0;
    }

    void Tick() {
        // With a zero timeout libusb handles what is waiting and returns without blocking the
        // event loop. Hot-plug callbacks run inside this call, so their marks are seen by the loop
        // below in the same tick.
        timeval zero{0, 0};
        libusb_handle_events_timeout_completed(ctx_, &zero, nullptr);
        // Tokens are collected first because a handler may change registrations_, which could
        // invalidate the iterator of a loop over it.
        std::vector<int> due;
        for (auto& [token, reg] : registrations_)
            if (reg.pending)
                due.push_back(token);
        for (int token : due) {
            // A handler may unregister itself or others: look each one up again.
            auto it = registrations_.find(token);
            if (it == registrations_.end() || !it->second.pending)
                continue;
            // Cleared before the call, so a removal noticed while the handler runs stays marked
            // for the next tick.
            it->second.pending = false;
            // A copy, because a handler that unregisters itself destroys the stored function while
            // it is still running.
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

}  // namespace

std::shared_ptr<UsbBackend> CreateLibusbBackend() {
    return std::make_shared<LibusbBackend>();
}

std::shared_ptr<UsbBackend> CreateSystemUsbBackend() {
    return CreateLibusbBackend();
}

}  // namespace velk
