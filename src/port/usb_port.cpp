/*
 * Finds, opens and drives the PLC's USB device through a UsbBackend, and reads the ids that select
 * it from the environment or the settings. Opening looks the interface up, restarts the device
 * once if that fails, and then registers for removal notices. Transfers start on the open handle
 * and are polled to their end; a failed one ends in a pipe reset, which first cancels what is in
 * flight. The handle, the open flag and the notice token belong together: ClosePort drops all
 * three, and a removal notice leads to closing the port and telling the main window.
 */
#include "port/usb_port.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "port/device_manager.h"

namespace velk {

// ---- configuration ---------------------------------------------------------

namespace {

// Upper-case and padded to four digits, so 0x42 with "PID_" gives "PID_0042".
std::string Hex4(const char* prefix, uint16_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%04X", prefix, id);
    return text;
}

// The format must hold exactly one %d; text beyond 95 characters is cut off.
std::string Format(const char* format, int32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

// Takes one to four hex digits after an optional 0x and sets value only on success. With max 0xFF,
// "0x1F" gives 31, while "100" is 256 and fails.
bool ParseHex(std::string_view text, unsigned max, unsigned& value) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 4)
        return false;
    unsigned v = 0;
    const char* end = text.data() + text.size();
    // Stopping before the end means a character that is no hex digit, so "1G" fails rather than
    // giving 1.
    auto [stop, error] = std::from_chars(text.data(), end, v, 16);
    if (error != std::errc() || stop != end || v > max)
        return false;
    value = v;
    return true;
}

// The digit's value, or -1, which ParseGuidText takes as a parse error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Collects the bytes in text order first and writes guid only after the whole text has passed, so
// a caller's default survives a bad value.
bool ParseGuidText(std::string_view text, std::array<uint8_t, 16>& guid) {
    // 38 characters are the 36 of the bare text plus both braces; a single brace fails the length
    // test below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return false;
    // 8-4-4-4-12 hex digits; the text reads as the fields are written.
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        // The hyphens' places in the 36 characters. Each group between them has an even number of
        // digits, so a pair read below never straddles a hyphen in valid text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int hi = HexDigit(text[i]), lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= sizeof bytes)
            return false;
        bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    if (n != 16)
        return false;
    // Data1, Data2 and Data3 are little-endian in the structure.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // The first field 5B3A6E1C is thus stored as 1C 6E 3A 5B, while the last eight bytes keep
    // their text order.
    for (int i = 0; i < 16; ++i)
        guid[static_cast<size_t>(i)] = bytes[order[i]];
    return true;
}

// Undoes the byte order of ParseGuidText, so g[3] is printed first. The text takes 38 characters
// and the terminator, which fit into 40.
std::string GuidText(const std::array<uint8_t, 16>& g) {
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                  g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

// The length must be the prefix plus four, so "VID_42" fails where "VID_0042" passes. id changes
// only on success.
bool ParseUsbIdText(std::string_view text, std::string_view prefix, uint16_t& id) {
    if (text.size() != prefix.size() + 4)
        return false;
    // The casts matter: toupper is undefined for a negative char other than EOF.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    unsigned v = 0;
    if (!ParseHex(text.substr(prefix.size()), 0xFFFF, v))
        return false;
    id = static_cast<uint16_t>(v);
    return true;
}

// Parses the default text, so that interfaceGuid holds the driver's class even when no setting is
// given.
UsbConfig::UsbConfig() {
    ParseGuidText(kDefaultInterfaceGuid, interfaceGuid);
}

std::string UsbConfig::VendorIdText() const {
    return Hex4("VID_", vendorId);
}
std::string UsbConfig::ProductIdText() const {
    return Hex4("PID_", productId);
}

// Starts from the defaults and overwrites each value only when its text parses. settings may be
// null; then only the environment counts.
UsbConfig UsbConfig::Load(platform::Settings* settings) {
    UsbConfig c;
    // VELK_USB_<name> in the environment wins over the setting, as VELK_COM<n>
    // does for a COM port (velk-frame reads no settings at all).
    auto value = [settings](const char* name) -> std::optional<std::string> {
        // A variable that is set but empty counts as not set, and the setting is asked instead.
        if (const char* env = std::getenv((std::string("VELK_USB_") + name).c_str()); env && *env)
            return std::string(env);
        return settings ? settings->Value("USB", name) : std::nullopt;
    };
    if (auto v = value("VendorId"))
        ParseUsbIdText(*v, "VID_", c.vendorId);
    if (auto v = value("ProductId"))
        ParseUsbIdText(*v, "PID_", c.productId);
    if (auto v = value("InterfaceClass")) {
        unsigned cls = 0;
        if (ParseHex(*v, 0xFF, cls))
            c.interfaceClass = static_cast<uint8_t>(cls);
    }
    if (auto v = value("InterfaceGuid"))
        ParseGuidText(*v, c.interfaceGuid);
    return c;
}

// Names the errors a user is likely to meet and gives others by number. It is virtual, so a
// backend can word its own stack's codes.
std::string UsbBackend::ErrorText(int32_t error) const {
    switch (error) {
        case usb_error::kNone:
            return "no error";
        case usb_error::kFileNotFound:
            return "no such device";
        case usb_error::kAccessDenied:
            return "access denied (no permission to use the device)";
        case usb_error::kNotEnoughMemory:
            return "not enough memory";
        case usb_error::kBusy:
            return "the device is busy (another program or driver holds it)";
        case usb_error::kSemTimeout:
            return "the device did not answer in time";
        case usb_error::kIoDevice:
            return "input/output error";
        case usb_error::kDeviceNotConnected:
            return "the device is not connected";
        default:
            return Format("USB error %d", error);
    }
}

// ---- CUSB ------------------------------------------------------------------

CUSB::CUSB(std::shared_ptr<UsbBackend> backend, UsbConfig config, platform::Shell& shell,
           platform::Clock& clock, platform::WindowRef mainWindow)
    : backend_(std::move(backend)),
      config_(config),
      shell_(shell),
      clock_(clock),
      mainWindow_(mainWindow) {
    // Set here as well as in ConfigurePort, because OpenPort takes the guid from settings_ and may
    // run before any ConfigurePort.
    settings_.interfaceGuid = config_.interfaceGuid;
}

// Also withdraws the removal notice, whose handler holds this object's address.
CUSB::~CUSB() {
    ClosePort();
}

int32_t CUSB::ConfigurePort(PortSettings settings) {
    // The interface class comes from the configuration, whatever the record holds.
    settings.interfaceGuid = config_.interfaceGuid;
    return CCommPort::ConfigurePort(settings);
}

// Returns 1 when open, 0 when not. A first failure leads to one restart of the device and one more
// try; openFailure_ then describes the second try.
int32_t CUSB::OpenPort() {
    // A second open keeps the device it has rather than leaking its handle.
    if (handle_ && isOpen)
        return 1;
    openFailure_ = {};
    handle_ = OpenByInterface(settings_.interfaceGuid, 0);
    if (!handle_) {
        shell_.Trace("CDeviceMgr::RestartDevice Call!!!!!!\n");
        if (backend_) {
            CDeviceMgr manager(*backend_, shell_, clock_);
            manager.RestartDevice(config_.VendorIdText(), config_.ProductIdText());
        }
        handle_ = OpenByInterface(settings_.interfaceGuid, 0);
    }
    if (!handle_) {
        // Leaves openFailure_ alone, so OpenFailureText can still give the reason after the
        // clean-up.
        ClosePort();
        return 0;
    }
    isOpen = 1;
    openFailure_ = {};
    // The result is not looked at: a port that cannot get removal notices still counts as open.
    RegisterDevEvent();
    return 1;
}

// Looks up the interface and opens it; nullptr on failure, with openFailure_ telling at which of
// the three stages it stopped. The traces error1 to error3 mark the same stages.
std::unique_ptr<UsbDeviceHandle> CUSB::OpenByInterface(const std::array<uint8_t, 16>& guid,
                                                       int memberIndex) {
    UsbInterfaceClass cls = config_.InterfaceClass();
    cls.guid = guid;
    UsbInterfaceLookup found;
    if (backend_) {
        found = backend_->FindInterface(cls, memberIndex);
    } else {
        // Without a backend the lookup is reported as a set that could not be read, so it takes
        // the ordinary failure path below and backend_ is not touched.
        found.stage = UsbInterfaceLookup::Stage::SetNotRead;
        found.error = usb_error::kFileNotFound;
    }
    for (const std::string& t : found.traces)
        shell_.Trace(t);
    switch (found.stage) {
        case UsbInterfaceLookup::Stage::SetNotRead:
            shell_.Trace(Format("CUSB::OpenByInterface error1: %d", found.error));
            openFailure_ = {OpenFailure::Kind::SetNotRead, found.error};
            return nullptr;
        case UsbInterfaceLookup::Stage::NoMember:
            shell_.Trace(Format("CUSB::OpenByInterface error2: %d\n", found.error));
            openFailure_ = {OpenFailure::Kind::NotFound, found.error};
            return nullptr;
        case UsbInterfaceLookup::Stage::Found:
            break;
    }
    devicePath_ = found.path;
    int32_t error = usb_error::kNone;
    auto handle = backend_->OpenInterface(devicePath_, error);
    if (!handle) {
        shell_.Trace(Format("CUSB::OpenByInterface error3: %d", error));
        openFailure_ = {OpenFailure::Kind::NotOpened, error};
    }
    return handle;
}

// Empty while no failure is recorded. Only SetNotRead can arise without a backend, hence the test
// there; NotOpened is set only after backend_ has been used.
std::string CUSB::OpenFailureText() const {
    switch (openFailure_.kind) {
        case OpenFailure::Kind::None:
            return {};
        case OpenFailure::Kind::NotFound:
            return "no PLC found on USB";
        case OpenFailure::Kind::SetNotRead:
            return "the USB devices cannot be listed: " +
                   (backend_ ? backend_->ErrorText(openFailure_.error) : "no USB stack");
        case OpenFailure::Kind::NotOpened:
            return "the PLC's USB device cannot be opened: " +
                   backend_->ErrorText(openFailure_.error);
    }
    return {};
}

// A token of 0 or more means registered, so a second call does nothing and at most one notice is
// held.
int32_t CUSB::RegisterDevEvent() {
    if (notifyToken_ >= 0)
        return 1;
    int token = -1;
    UsbInterfaceClass cls = config_.InterfaceClass();
    cls.guid = settings_.interfaceGuid;
    // The handler captures this, so it must be unregistered before the object goes; ClosePort does
    // that. The data record lives only for the length of the call to OnDeviceChange.
    int32_t error = backend_ ? backend_->RegisterRemoval(
                                   cls,
                                   [this] {
                                       DeviceChangeData data{kDbtDevTypDeviceInterface};
                                       OnDeviceChange(kDbtDeviceRemoveComplete, &data);
                                   },
                                   token)
                             : usb_error::kFileNotFound;
    if (error != usb_error::kNone) {
        shell_.Trace(Format("CUSB::RegisterDevEvent() error : %d\n", error));
        return 0;
    }
    notifyToken_ = token;
    return 1;
}

// May be called at any time; resetting the token to -1 makes a repeated call harmless and lets
// RegisterDevEvent register anew.
void CUSB::UnregisterDevEvent() {
    if (notifyToken_ >= 0 && backend_)
        backend_->UnregisterRemoval(notifyToken_);
    notifyToken_ = -1;
}

// Works on a port that is already closed or was never opened, as the failed path of OpenPort and
// the destructor need. It always returns 1.
int32_t CUSB::ClosePort() {
    handle_.reset();
    isOpen = 0;
    UnregisterDevEvent();
    shell_.Trace("USB ClosePort OK!!!\n");
    return 1;
}

uint32_t CUSB::ElapsedTicks(uint32_t start, uint32_t now) {
    return now >= start ? now - start : (0xFFFFFFFFu - start) + now;
}

// Polls the pending transfer until it is done, fails or exceeds kTransferLimitMs. Only true makes
// count valid; on false the transfer may still be in flight, and the caller must have ResetUSBPipe
// cancel it.
bool CUSB::WaitPending(int32_t& count, int32_t& lastError, bool readPath) {
    const uint32_t start = static_cast<uint32_t>(clock_.NowMs());
    // handle_ is tested on each round, so a port closed during the pause ends the wait instead of
    // polling a handle that is gone.
    while (handle_) {
        int32_t error = usb_error::kNone;
        if (handle_->PollTransfer(count, error) == UsbDeviceHandle::Io::Done)
            return true;
        if (ElapsedTicks(start, static_cast<uint32_t>(clock_.NowMs())) >
            static_cast<uint32_t>(kTransferLimitMs)) {
            // On the write path lastError keeps the code of the previous poll, or kNone if there
            // was none.
            if (readPath)
                lastError = error;
            return false;
        }
        lastError = error;
        // kIoIncomplete only means not finished yet. Other codes are real failures: the device's
        // error state is cleared and the wait ends.
        if (error == usb_error::kIoIncomplete) {
            clock_.SleepMs(kPollPauseMs);
            continue;
        }
        handle_->ClearError();
        return false;
    }
    return false;
}

// Returns the bytes written, or 0 when the port is closed, data is null or the transfer failed. A
// failure is also followed by a pipe reset, with its pauses, before the call returns.
int32_t CUSB::SendData(const uint8_t* data, int32_t length, uint32_t) {
    if (isOpen == 0 || !handle_ || !data)
        return 0;
    int32_t count = 0;
    int32_t error = usb_error::kNone;
    UsbDeviceHandle::Io io = handle_->StartWrite(data, length, count, error);
    if (io == UsbDeviceHandle::Io::Done)
        return count;
    int32_t lastError = usb_error::kNone;
    if (io == UsbDeviceHandle::Io::Pending) {
        if (WaitPending(count, lastError, false))
            return count;
    } else {
        lastError = error;
        handle_->ClearError();
    }
    shell_.Trace("USB SendData Error!!!\n");
    ResetUSBPipe(lastError);
    return 0;
}

// Returns the bytes read. 0 means either nothing there or a failure; errorFlag tells them apart,
// but it is only ever set to 1 here, so the caller must clear it beforehand.
int32_t CUSB::ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag, uint32_t) {
    if (isOpen == 0 || !handle_ || !buffer || capacity <= 0)
        return 0;
    // Starts no transfer unless bytes are waiting, so an idle line returns at once instead of
    // running into the time limit.
    if (handle_->QueuedBytes() <= 0)
        return 0;
    int32_t count = 0;
    int32_t error = usb_error::kNone;
    UsbDeviceHandle::Io io = handle_->StartRead(buffer, capacity, count, error);
    if (io == UsbDeviceHandle::Io::Done)
        return count;
    int32_t lastError = usb_error::kNone;
    if (io == UsbDeviceHandle::Io::Pending) {
        if (WaitPending(count, lastError, true))
            return count;
    } else {
        handle_->ClearError();
        lastError = error;
    }
    // A failed poll may have left a value in count. If the handle went away during the wait, there
    // is nothing to reset and errorFlag stays as it was.
    count = 0;
    if (handle_) {
        shell_.Trace("USB Read Error!!!\n");
        // Must run before returning: it cancels the read, and until then the transfer may still
        // write into the caller's buffer.
        ResetUSBPipe(lastError);
        if (errorFlag)
            *errorFlag = 1;
    }
    return count;
}

// Brings the device back after a failed transfer; 1 only when the pipes were reset. The cancel
// comes first, so that no transfer is in flight during the reset.
int32_t CUSB::ResetUSBPipe(int32_t errorCode) {
    if (!handle_)
        return 0;
    handle_->CancelIo();
    clock_.SleepMs(100);
    // These three codes skip the pipe reset and only clear the error state. A transfer that timed
    // out with kIoIncomplete does get the reset and a further 500 ms pause.
    if (errorCode != usb_error::kAccessDenied && errorCode != usb_error::kDeviceNotConnected &&
        errorCode != usb_error::kCrc) {
        int32_t result = handle_->ResetPipes() ? 1 : 0;
        clock_.SleepMs(500);
        return result;
    }
    shell_.Trace("CUSB::ResetUSBPipe\n");
    if (hostVersion_.major == 5 && hostVersion_.minor == 0)
        shell_.Trace("CUSB::ResetUSBPipe window2000\n");
    handle_->ClearError();
    return 0;
}

// Handles a removal, from the handler of RegisterDevEvent among others. It does nothing unless the
// port is open, so a second notice after the close posts no second message.
int32_t CUSB::OnDeviceChange(uint32_t event, const DeviceChangeData* data) {
    if (!handle_ || isOpen == 0)
        return 0;
    // From major version 5 on, data is not looked at. Version 4 needs a device-interface record
    // and returns 1 for anything else; lower versions ignore the event.
    if (hostVersion_.major >= 5) {
        if (event == kDbtDeviceRemoveComplete) {
            shell_.Trace("DBT_DEVICEREMOVECOMPLETE\n");
            CloseCom(shell_);
            shell_.Trace("PostMessage UM_READCOMPLETE (1)\n");
            // Posted after the close, so the window finds the port already closed when it handles
            // the message.
            shell_.PostUserMessage(mainWindow_, UM_READCOMPLETE);
        }
        return 0;
    }
    if (hostVersion_.major == 4) {
        if (!data || data->deviceType != kDbtDevTypDeviceInterface)
            return 1;
        if (event == kDbtDeviceRemoveComplete) {
            CloseCom(shell_);
            shell_.Trace("PostMessage UM_READCOMPLETE (2)\n");
            shell_.PostUserMessage(mainWindow_, UM_READCOMPLETE);
        }
        return 0;
    }
    return 0;
}

}  // namespace velk
