/*
 * Takes a snapshot of the backend's USB devices when built, and later restarts one of them. The
 * constructor reads the full list first, then the present devices, and marks the records whose
 * hardware id matches. RestartDevice searches that snapshot, not the live bus, and hands the found
 * record's node back to the backend.
 */
#include "port/device_manager.h"

#include <algorithm>
#include <cctype>

namespace velk {

namespace {

// Keeps at most 299 characters, leaving room for a terminator in the 300-byte buffer.
std::string Property(const std::string& text) {
    return text.substr(0, std::min(text.size(), CDeviceMgr::kPropertyBufferSize - 1));
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Found, and not at the very start (the id always begins with the enumerator).
bool ContainsAfterFirst(const std::string& haystack, std::string_view needle) {
    size_t at = haystack.find(needle);
    return at != std::string::npos && at > 0;
}

}  // namespace

CDeviceMgr::CDeviceMgr(UsbBackend& backend, platform::Shell& shell, platform::Clock& clock)
    : backend_(backend), shell_(shell), clock_(clock) {
    std::vector<UsbDeviceNode> all;
    if (backend_.ListDevices(false, all)) {
        devices_.reserve(all.size());
        for (const UsbDeviceNode& n : all) {
            DeviceRecord r;
            r.description = Property(n.description);
            r.friendlyName = Property(n.friendlyName);
            r.hardwareId = Property(n.hardwareId);
            r.manufacturer = Property(n.manufacturer);
            r.driver = Property(n.driver);
            r.node = n;
            devices_.push_back(std::move(r));
        }
    }
    std::vector<UsbDeviceNode> present;
    if (backend_.ListDevices(true, present)) {
        for (const UsbDeviceNode& n : present) {
            // Cut like the stored ids, or an id over 299 characters would never match.
            std::string id = Property(n.hardwareId);
            auto it = std::find_if(devices_.begin(), devices_.end(),
                                   [&](const DeviceRecord& r) { return r.hardwareId == id; });
            if (it != devices_.end())
                it->present = 1;
        }
    }
}

int32_t CDeviceMgr::RestartDevice(std::string_view vendorIdText, std::string_view productIdText) {
    const DeviceRecord* target = nullptr;
    for (const DeviceRecord& r : devices_) {
        // Only the id is upper-cased, so the caller's texts must already be upper case, as in
        // "VID_12AB".
        std::string id = Upper(r.hardwareId);
        if (ContainsAfterFirst(id, vendorIdText) && ContainsAfterFirst(id, productIdText) &&
            r.present == 1) {
            target = &r;
            break;
        }
    }
    if (!target)
        return 0;
    bool ok = backend_.RestartDevice(target->node);
    shell_.Trace(ok ? "CDeviceMgr::RestartDevice OK!!!!!!\n"
                    : "CDeviceMgr::RestartDevice NG!!!!!!\n");
    // The pause follows a failed restart too; only the not-found path returns without it.
    clock_.SleepMs(100);
    return ok ? 1 : 0;
}

}  // namespace velk
