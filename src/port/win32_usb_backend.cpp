// The PLC's USB driver on Windows: SetupAPI for the device of the driver's
// interface class and for the device node's restart, the device file with
// overlapped I/O, and RegisterDeviceNotificationW on a hidden window.

#include "port/win32_usb_backend.h"

#include <windows.h>
// windows.h first: the SetupAPI and notice headers build on its types.
#include <dbt.h>
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32_text.h"

namespace velk {

namespace {

// The bytes are copied as they lie in memory, so the array holds a GUID in the layout Windows
// uses: bytes 01 00 00 00 at the front give Data1 = 1, the low byte first.
GUID ToGuid(const std::array<uint8_t, 16>& bytes) {
    GUID g;
    static_assert(sizeof g == 16);
    std::memcpy(&g, bytes.data(), sizeof g);
    return g;
}

// The inverse of ToGuid. With both sides as arrays, a notice's class can be compared with a
// registration's by ==.
std::array<uint8_t, 16> FromGuid(const GUID& g) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &g, sizeof g);
    return bytes;
}

// The bits are kept: a code above 0x7FFFFFFF turns negative here, and ErrorText casts it back to
// the same DWORD.
int32_t Code(DWORD error) {
    return static_cast<int32_t>(error);
}

// One open device file of the driver. Reads and writes go through buffers of
// its own, so that a transfer the port gave up on cannot write into the
// caller's memory once it is cancelled.
class Win32UsbHandle final : public UsbDeviceHandle {
  public:
    // Takes over the file and the event, which the destructor closes. The backend is held by
    // reference and must outlive the handle.
    Win32UsbHandle(CWin32UsbBackend& backend, HANDLE file, HANDLE event)
        : backend_(backend), file_(file) {
        overlapped_.hEvent = event;
    }
    // Cancelling comes first: a transfer still under way uses the event, the OVERLAPPED and the
    // buffers that go away with this object.
    ~Win32UsbHandle() override {
        CancelIo();
        CloseHandle(overlapped_.hEvent);
        CloseHandle(file_);
    }
    // A copy would close the same two handles twice, and the system knows a running transfer by
    // the address of this object's overlapped_.
    Win32UsbHandle(const Win32UsbHandle&) = delete;
    Win32UsbHandle& operator=(const Win32UsbHandle&) = delete;

    // Done gives the count at once, Pending means PollTransfer must follow, Failed sets the error.
    // There is one OVERLAPPED for both directions, so a second transfer is refused with ERROR_BUSY
    // while one is pending.
    Io StartWrite(const uint8_t* data, int32_t length, int32_t& count, int32_t& error) override {
        count = 0;
        if (pending_) {
            error = ERROR_BUSY;
            return Io::Failed;
        }
        // A negative length becomes an empty write. Assigning may move the buffer, which is
        // allowed here because the check above found no transfer using it.
        outBuffer_.assign(data, data + std::max(length, 0));
        // Null marks the transfer as a write; PollTransfer then returns the plain byte count and
        // copies nothing.
        readBuffer_ = nullptr;
        ResetOverlapped();
        DWORD done = 0;
        if (WriteFile(file_, outBuffer_.data(), static_cast<DWORD>(outBuffer_.size()), &done,
                      &overlapped_)) {
            count = static_cast<int32_t>(done);
            return Io::Done;
        }
        return Started(error);
    }

    // The caller's buffer must stay valid until the transfer has ended or been cancelled: a
    // pending read is copied into it by the poll that finds it done.
    Io StartRead(uint8_t* buffer, int32_t capacity, int32_t& count, int32_t& error) override {
        count = 0;
        if (pending_) {
            error = ERROR_BUSY;
            return Io::Failed;
        }
        // What the status query reported, at most the capacity: the driver
        // hands over what it holds either way, and a COM port standing for it
        // then ends the read at once instead of waiting for the rest.
        const int32_t want = std::min(capacity, std::max<int32_t>(lastQueued_, 1));
        // With a capacity of 64, 200 queued bytes ask for 64, 10 ask for 10, and 0 asks for 1, so
        // that a read on an empty queue still waits for a first byte.
        inBuffer_.resize(static_cast<size_t>(want));
        readBuffer_ = buffer;
        ResetOverlapped();
        DWORD done = 0;
        if (ReadFile(file_, inBuffer_.data(), static_cast<DWORD>(want), &done, &overlapped_)) {
            // An overlapped read may finish inside the call. Its bytes are handed over here and
            // pending_ stays false, so no poll is needed.
            count = Deliver(done);
            return Io::Done;
        }
        return Started(error);
    }

    // Asks without waiting (the last argument is FALSE). The error is set for Pending too, to
    // ERROR_IO_INCOMPLETE, and is left as it was for Done.
    Io PollTransfer(int32_t& count, int32_t& error) override {
        count = 0;
        DWORD done = 0;
        if (GetOverlappedResult(file_, &overlapped_, &done, FALSE)) {
            pending_ = false;
            count = readBuffer_ ? Deliver(done) : static_cast<int32_t>(done);
            return Io::Done;
        }
        const DWORD e = GetLastError();
        error = Code(e);
        if (e == ERROR_IO_INCOMPLETE)
            return Io::Pending;
        // Any other error ends the transfer, so the handle is free for the next one. While the
        // transfer is incomplete, pending_ stays true and keeps the buffers reserved.
        pending_ = false;
        return Io::Failed;
    }

    // The count is also kept for StartRead, which sizes its request by it, so call this before a
    // read. A failed query counts as 0, the same as an empty queue.
    int32_t QueuedBytes() override {
        DWORD errors = 0;
        COMSTAT status{};
        lastQueued_ =
            ClearCommError(file_, &errors, &status) ? static_cast<int32_t>(status.cbInQue) : 0;
        return lastQueued_;
    }

    void ClearError() override {
        DWORD errors = 0;
        ClearCommError(file_, &errors, nullptr);
    }

    // Windows cancels what the calling thread started on this file, so this belongs on the thread
    // that started the transfer. If the end does not come within a second, pending_ stays true and
    // later starts are refused with ERROR_BUSY.
    void CancelIo() override {
        ::CancelIo(file_);
        if (!pending_)
            return;
        // The cancelled transfer ends before its buffer may be used again.
        if (WaitForSingleObject(overlapped_.hEvent, 1000) == WAIT_OBJECT_0) {
            DWORD done = 0;
            // The result is fetched to close the transfer and then dropped: bytes that arrived
            // before the cancel do not reach the caller.
            GetOverlappedResult(file_, &overlapped_, &done, FALSE);
            pending_ = false;
        }
    }

    // The request uses the same OVERLAPPED as the transfers, so a pending one must be cancelled or
    // polled to its end first. A refusal here is not reported to the backend.
    bool ResetPipes() override {
        if (pending_)
            return false;
        ResetOverlapped();
        readBuffer_ = nullptr;
        DWORD returned = 0;
        BOOL ok = DeviceIoControl(file_, CWin32UsbBackend::kPipeResetControlCode, nullptr, 0,
                                  nullptr, 0, &returned, &overlapped_);
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            // Synchronous for the caller: the request ends here, or is given up.
            if (WaitForSingleObject(overlapped_.hEvent, 1000) == WAIT_OBJECT_0 &&
                GetOverlappedResult(file_, &overlapped_, &returned, FALSE)) {
                ok = TRUE;
                error = ERROR_SUCCESS;
            } else {
                error = GetLastError();
                ::CancelIo(file_);
                WaitForSingleObject(overlapped_.hEvent, 1000);
            }
        }
        // Success is noted as 0, a failure with its system error, so the backend learns of both
        // outcomes.
        backend_.NotePipeReset(ok ? 0 : error);
        return ok != FALSE;
    }

  private:
    // Clears the status and offset of the last operation but carries the event over, since it is
    // the handle's one reference to it. The event is a manual-reset one, so its state is put back
    // by hand.
    void ResetOverlapped() {
        HANDLE event = overlapped_.hEvent;
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event;
        ResetEvent(event);
    }
    // Must directly follow the failed call, before anything else can change the thread's last
    // error. ERROR_IO_PENDING is no failure: the transfer has started, and the error is left
    // untouched.
    Io Started(int32_t& error) {
        const DWORD e = GetLastError();
        if (e == ERROR_IO_PENDING) {
            pending_ = true;
            return Io::Pending;
        }
        error = Code(e);
        return Io::Failed;
    }
    // Copies no more than inBuffer_ holds, then forgets the caller's buffer so that one read is
    // delivered once.
    int32_t Deliver(DWORD done) {
        const size_t n = std::min<size_t>(done, inBuffer_.size());
        if (readBuffer_ && n > 0)
            std::memcpy(readBuffer_, inBuffer_.data(), n);
        readBuffer_ = nullptr;
        return static_cast<int32_t>(n);
    }

    CWin32UsbBackend& backend_;
    HANDLE file_;
    OVERLAPPED overlapped_{};
    std::vector<uint8_t> outBuffer_, inBuffer_;
    // The caller's memory, borrowed for the current read; null for a write or a pipe reset.
    uint8_t* readBuffer_ = nullptr;
    // 0 until QueuedBytes is first called, which makes a read before that ask for one byte.
    int32_t lastQueued_ = 0;
    // True from ERROR_IO_PENDING until a poll sees the end or a cancel has confirmed it.
    bool pending_ = false;
};

// Runs on the thread that created the window, which must dispatch messages for notices to arrive.
// The pointer is still null for messages sent during creation, before EnsureWindow stores it.
LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        if (auto* backend =
                reinterpret_cast<CWin32UsbBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            backend->OnDeviceChange(static_cast<uintptr_t>(wParam),
                                    reinterpret_cast<const void*>(lParam));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A registry property of a device as text: the first string of a list.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    // The array is zeroed and the call is told of 596 of its 600 bytes. Two characters thus stay
    // zero and end the text even if the registry value has no terminator. A longer value or a
    // missing property gives an empty string.
    wchar_t text[300] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &data, property, &type,
                                           reinterpret_cast<BYTE*>(text),
                                           sizeof text - 2 * sizeof(wchar_t), nullptr))
        return {};
    return platform::Utf8FromWide(text);
}

// The instance ID identifies one device node on this system; RestartDevice finds its node again by
// this text.
std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& data) {
    wchar_t id[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &data, id, 511, nullptr))
        return {};
    return platform::Utf8FromWide(id);
}

}  // namespace

std::shared_ptr<UsbBackend> CreateSystemUsbBackend() {
    return std::make_shared<CWin32UsbBackend>();
}

CWin32UsbBackend::CWin32UsbBackend(std::string interfacePath)
    : interfacePath_(std::move(interfacePath)) {}

// The notices are ended before the window they are sent to is destroyed. Handlers still registered
// are dropped without being called.
CWin32UsbBackend::~CWin32UsbBackend() {
    for (auto& [token, reg] : registrations_)
        if (reg.notify)
            UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(reg.notify));
    if (window_)
        DestroyWindow(static_cast<HWND>(window_));
}

// memberIndex counts from 0 among the present devices of the class. A path given at construction
// takes the place of the search and stands for a class with one member.
UsbInterfaceLookup CWin32UsbBackend::FindInterface(const UsbInterfaceClass& cls, int memberIndex) {
    UsbInterfaceLookup found;
    if (!interfacePath_.empty()) {
        if (memberIndex == 0) {
            found.stage = UsbInterfaceLookup::Stage::Found;
            found.path = interfacePath_;
        } else {
            // The same error an enumeration gives past its last member, so a caller sees no
            // difference from a real search.
            found.error = ERROR_NO_MORE_ITEMS;
        }
        return found;
    }
    const GUID guid = ToGuid(cls.guid);
    HDEVINFO set =
        SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        found.stage = UsbInterfaceLookup::Stage::SetNotRead;
        found.error = Code(GetLastError());
        found.traces.push_back("SetupDiGetClassDevs fail\n");
        return found;
    }
    // A start value; each branch below replaces it with its own error, or with 0 once the path is
    // found.
    found.error = ERROR_INVALID_PARAMETER;
    SP_DEVICE_INTERFACE_DATA itf{};
    itf.cbSize = sizeof itf;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, static_cast<DWORD>(memberIndex), &itf)) {
        found.error = Code(GetLastError());
        found.traces.push_back("SetupDiEnumDeviceInterfaces fail\n");
    } else {
        DWORD size = 0;
        // A size query: with no buffer the call is expected to fail with ERROR_INSUFFICIENT_BUFFER
        // and report the size. A success or another error means there is no usable size.
        if (SetupDiGetDeviceInterfaceDetailW(set, &itf, nullptr, 0, &size, nullptr) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < sizeof(DWORD)) {
            found.error = Code(GetLastError());
            found.traces.push_back("SetupDiGetInterfaceDeviceDetail fail 1\n");
        } else {
            std::vector<uint8_t> buffer;
            try {
                // One character more than the call is told of. The resize zeroes it, so the path
                // is terminated in any case.
                buffer.resize(size + sizeof(wchar_t));
            } catch (const std::bad_alloc&) {
                found.error = ERROR_NOT_ENOUGH_MEMORY;
                found.traces.push_back("SetupDiGetInterfaceDeviceDetail fail 2\n");
            }
            if (!buffer.empty()) {
                auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
                // The structure's own size, which differs between 32 and 64 bits.
                detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
                if (!SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, size, nullptr, nullptr)) {
                    found.error = Code(GetLastError());
                    found.traces.push_back("SetupDiGetInterfaceDeviceDetail fail 3\n");
                } else {
                    found.stage = UsbInterfaceLookup::Stage::Found;
                    found.error = 0;
                    found.path = platform::Utf8FromWide(detail->DevicePath);
                }
            }
        }
    }
    // Every outcome after the set was opened comes through here, so the set is released once. The
    // path has been copied out by then.
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

std::unique_ptr<UsbDeviceHandle> CWin32UsbBackend::OpenInterface(const std::string& path,
                                                                 int32_t& error) {
    // Manual-reset and not signalled: a wait that sees the end of a transfer leaves the event set
    // for the result query after it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        error = Code(GetLastError());
        return nullptr;
    }
    // A COM name stands in the device namespace, as the serial port opens it.
    std::wstring name = platform::WideFromUtf8(path);
    // "COM7" becomes \\.\COM7, while an interface path, which already starts with two backslashes,
    // stays as it is.
    if (name.rfind(L"\\\\", 0) != 0)
        name = L"\\\\.\\" + name;
    // No sharing: the PLC talks to one program at a time.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The error is read before CloseHandle, which could replace it.
        error = Code(GetLastError());
        CloseHandle(event);
        return nullptr;
    }
    error = 0;
    return std::make_unique<Win32UsbHandle>(*this, file, event);
}

std::string CWin32UsbBackend::ErrorText(int32_t error) const {
    return platform::SystemErrorText(static_cast<uint32_t>(error));
}

// True with an empty list means no device was found; false means the set could not be read. The
// list is cleared in both cases. Without a class GUID the search needs DIGCF_ALLCLASSES, and "USB"
// limits it to that bus's enumerator.
bool CWin32UsbBackend::ListDevices(bool presentOnly, std::vector<UsbDeviceNode>& nodes) {
    nodes.clear();
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr,
                                        DIGCF_ALLCLASSES | (presentOnly ? DIGCF_PRESENT : 0));
    if (set == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        UsbDeviceNode node;
        node.description = Property(set, data, SPDRP_DEVICEDESC);
        node.friendlyName = Property(set, data, SPDRP_FRIENDLYNAME);
        node.hardwareId = Property(set, data, SPDRP_HARDWAREID);
        node.manufacturer = Property(set, data, SPDRP_MFG);
        node.driver = Property(set, data, SPDRP_DRIVER);
        // Despite the field's name this is the instance ID, and RestartDevice depends on it.
        node.location = InstanceId(set, data);
        nodes.push_back(std::move(node));
    }
    SetupDiDestroyDeviceInfoList(set);
    return true;
}

// Looks among present devices for the node ListDevices described. False if it is gone or Windows
// refuses the change, as it does without administrator rights.
bool CWin32UsbBackend::RestartDevice(const UsbDeviceNode& node) {
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        if (InstanceId(set, data) != node.location)
            continue;
        // A property change restarts the node in the current hardware profile.
        SP_PROPCHANGE_PARAMS params{};
        params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        params.StateChange = DICS_PROPCHANGE;
        params.Scope = DICS_FLAG_CONFIGSPECIFIC;
        params.HwProfile = 0;
        // The parameters are first attached to this device, then the installer acts on them; if
        // attaching fails, the installer is not called.
        ok = SetupDiSetClassInstallParamsW(set, &data, &params.ClassInstallHeader, sizeof params) &&
             SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &data);
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

// Creates the window at the first registration and reuses it for later ones. The error is set just
// on failure.
bool CWin32UsbBackend::EnsureWindow(uint32_t& error) {
    if (window_)
        return true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = NoticeWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kNoticeWindowClass;
    // The class belongs to the process, so a second backend finds it registered already. That is
    // fine: each window carries its own backend pointer.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = GetLastError();
        return false;
    }
    // Message-only: it takes the notices it registered for and no broadcast
    // (a volume's removal is no concern of the port).
    HWND window = CreateWindowExW(0, kNoticeWindowClass, kNoticeWindowName, 0, 0, 0, 0, 0,
                                  HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) {
        error = GetLastError();
        return false;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    return true;
}

// Returns 0 and a token for UnregisterRemoval, or the system's error with the token unchanged. The
// window comes first because the notification is addressed to it.
int32_t CWin32UsbBackend::RegisterRemoval(const UsbInterfaceClass& cls, RemovalHandler handler,
                                          int& token) {
    uint32_t error = 0;
    if (!EnsureWindow(error))
        return Code(error);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = ToGuid(cls.guid);
    HDEVNOTIFY notify = RegisterDeviceNotificationW(static_cast<HWND>(window_), &filter,
                                                    DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!notify)
        return Code(GetLastError());
    Registration reg;
    // Kept beside the handler because a notice names the class, not the registration.
    reg.guid = cls.guid;
    reg.handler = std::move(handler);
    reg.notify = notify;
    token = nextToken_++;
    registrations_.emplace(token, std::move(reg));
    return 0;
}

// An unknown token, or one already removed, is ignored. Erasing also destroys the stored handler.
void CWin32UsbBackend::UnregisterRemoval(int token) {
    auto it = registrations_.find(token);
    if (it == registrations_.end())
        return;
    if (it->second.notify)
        UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(it->second.notify));
    registrations_.erase(it);
}

void CWin32UsbBackend::OnDeviceChange(uintptr_t event, const void* data) {
    if (event != DBT_DEVICEREMOVECOMPLETE || !data)
        return;
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(data);
    // The header's type decides how the rest is laid out. The size must reach up to the name, so
    // that the class GUID before it is really there to read.
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
        return;
    const auto* itf = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
    const std::array<uint8_t, 16> guid = FromGuid(itf->dbcc_classguid);
    // Tokens are collected before any handler runs, since a handler that erases its entry would
    // invalidate the iterator of a loop over the map.
    std::vector<int> due;
    for (const auto& [token, reg] : registrations_)
        if (reg.guid == guid)
            due.push_back(token);
    for (int token : due) {
        // A handler closes its port and so drops its registration: look each up again.
        auto it = registrations_.find(token);
        // With tokens 3 and 4 due, a handler for 3 that also unregisters 4 leaves nothing to call
        // for 4.
        if (it == registrations_.end())
            continue;
        // A copy, because unregistering from inside the handler destroys the stored one while it
        // is still running.
        RemovalHandler handler = it->second.handler;
        handler();
    }
}

}  // namespace velk
