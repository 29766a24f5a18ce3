// The COM port on Windows: CreateFileW on \\.\COMn, the Win32 communications
// calls, every operation waiting for its own end on the one UI thread.

#include "port/serial_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform/win32_text.h"

namespace velk {

namespace {

HANDLE H(void* h) {
    return static_cast<HANDLE>(h);
}

constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, missing from mingw's headers

// Errors a device gives once it has gone: a USB-serial adapter pulled out
// fails what was pending with ERROR_OPERATION_ABORTED and every later call
// with one of the others (wine on a pty whose peer closed: ERROR_NOT_READY).
bool DeviceGone(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_BAD_UNIT:
        case ERROR_NOT_READY:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEV_NOT_EXIST:
        case kNoSuchDevice:
        case ERROR_OPERATION_ABORTED:
        case ERROR_IO_DEVICE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
            return true;
        default:
            return false;
    }
}

// COM1 to COM9 also open by their plain names, COM10 and up only in the
// device namespace: every COM name goes there. A name given in a namespace
// (\\.\CNCA0) stays as it is.
std::wstring DeviceFileName(const std::string& device) {
    if (device.rfind("\\\\", 0) == 0)
        return platform::WideFromUtf8(device);
    return L"\\\\.\\" + platform::WideFromUtf8(device);
}

}  // namespace

std::string ComDevicePath(int comNumber, platform::Settings*) {
    // On Windows COM n is the system's own device of that name.
    return "COM" + std::to_string(comNumber);
}

void EnsureQtCoreApplication() {
    // The Win32 port needs no event loop.
}

CWin32SerialPort::CWin32SerialPort(platform::Settings* settings)
    : settings_store_(settings), handle_(INVALID_HANDLE_VALUE) {}

CWin32SerialPort::~CWin32SerialPort() {
    ClosePort();
}

std::string CWin32SerialPort::DevicePath() const {
    if (devicePath_)
        return *devicePath_;
    return ComDevicePath(static_cast<int>(settings_.comPortIndex & 0xFF) + 1, settings_store_);
}

bool CWin32SerialPort::IsPortOpen() const {
    return H(handle_) != INVALID_HANDLE_VALUE;
}

int32_t CWin32SerialPort::OpenPort() {
    if (IsPortOpen())
        return 1;
    const std::string device = DevicePath();
    // No sharing: a port another program holds is refused, as it must be.
    HANDLE h = CreateFileW(DeviceFileName(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        openError_ = OpenFailureText(GetLastError());
        return 0;
    }
    auto fail = [&] {
        openError_ = platform::SystemErrorText(GetLastError());
        CloseHandle(h);
        return 0;
    };

    // The loader port's line is fixed, whatever the module's channels use.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return fail();
    dcb.BaudRate = CBR_38400;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    if (!SetCommState(h, &dcb))
        return fail();

    // Reads take what is queued and never wait; a write waits at most 1 s.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, kWriteTimeoutMs};
    if (!SetCommTimeouts(h, &timeouts))
        return fail();
    // Whatever was queued before us is no reply to anything we send.
    PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

    handle_ = h;
    readWaitMs_ = kImmediate;
    held_ = -1;
    lineGone_ = false;
    openError_.clear();
    return 1;
}

std::string CWin32SerialPort::OpenFailureText(uint32_t systemError) {
    // A COM port is opened without sharing: Windows refuses a second open of
    // it with ERROR_ACCESS_DENIED, of a device backed by a file with
    // ERROR_SHARING_VIOLATION.
    if (systemError == ERROR_ACCESS_DENIED || systemError == ERROR_SHARING_VIOLATION)
        return kPortInUseText;
    return platform::SystemErrorText(systemError);
}

int32_t CWin32SerialPort::ClosePort() {
    if (IsPortOpen()) {
        CloseHandle(H(handle_));
        handle_ = INVALID_HANDLE_VALUE;
    }
    held_ = -1;
    return 1;
}

void CWin32SerialPort::NoteFailure(uint32_t error) {
    if (DeviceGone(error))
        lineGone_ = true;
    // Clears the device's error state, so the next call starts afresh.
    DWORD errors = 0;
    ClearCommError(H(handle_), &errors, nullptr);
}

bool CWin32SerialPort::QueuedBytes(uint32_t& queued) {
    queued = 0;
    DWORD errors = 0;
    COMSTAT status{};
    // Also clears a framing, parity or overrun error of the line.
    if (!ClearCommError(H(handle_), &errors, &status)) {
        if (DeviceGone(GetLastError()))
            lineGone_ = true;
        return !lineGone_;
    }
    queued = status.cbInQue;
    return true;
}

bool CWin32SerialPort::SetReadWait(int ms) {
    if (ms == readWaitMs_)
        return true;
    COMMTIMEOUTS timeouts = ms == kImmediate
                                ? COMMTIMEOUTS{MAXDWORD, 0, 0, 0, kWriteTimeoutMs}
                                : COMMTIMEOUTS{0, 0, static_cast<DWORD>(ms), 0, kWriteTimeoutMs};
    if (!SetCommTimeouts(H(handle_), &timeouts)) {
        NoteFailure(GetLastError());
        return false;
    }
    readWaitMs_ = ms;
    return true;
}

int32_t CWin32SerialPort::SendData(const uint8_t* data, int32_t length, uint32_t) {
    if (!IsPortOpen() || data == nullptr || length <= 0)
        return 0;
    DWORD written = 0;
    if (!WriteFile(H(handle_), data, static_cast<DWORD>(length), &written, nullptr)) {
        NoteFailure(GetLastError());
        return length;  // a failed write shows up later as a missing reply
    }
    return static_cast<int32_t>(written);
}

int32_t CWin32SerialPort::ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                                   uint32_t) {
    // Closed after the device went, it stays gone until the next open: an
    // exchange from a dialog still open fails at once instead of timing out.
    if (!IsPortOpen() && lineGone_ && errorFlag)
        *errorFlag = kLineGone;
    if (!IsPortOpen() || buffer == nullptr || capacity <= 0)
        return 0;
    int32_t n = 0;
    if (held_ >= 0) {
        buffer[n++] = static_cast<uint8_t>(held_);
        held_ = -1;
    }
    uint32_t queued = 0;
    if (n < capacity && QueuedBytes(queued) && queued > 0) {
        // No more than is queued: then the read ends at once, whatever the
        // time-outs of the last wait were.
        const DWORD want = std::min<DWORD>(queued, static_cast<DWORD>(capacity - n));
        DWORD got = 0;
        if (ReadFile(H(handle_), buffer + n, want, &got, nullptr))
            n += static_cast<int32_t>(got);
        else
            NoteFailure(GetLastError());
    }
    if (n == 0 && lineGone_ && errorFlag)
        *errorFlag = kLineGone;
    return n;
}

bool CWin32SerialPort::WaitForBytes(int ms) {
    if (!IsPortOpen())
        return false;
    if (held_ >= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        uint32_t queued = 0;
        if (!QueuedBytes(queued))
            return false;  // gone: the next read says so
        if (queued > 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        // A read of one byte ends with the first one that arrives. (Never a
        // wait of 0: all-zero time-outs would let the read wait for ever.)
        if (!SetReadWait(static_cast<int>(std::clamp<long long>(left, 1, kPresenceCheckMs))))
            return false;
        uint8_t byte = 0;
        DWORD got = 0;
        if (!ReadFile(H(handle_), &byte, 1, &got, nullptr)) {
            NoteFailure(GetLastError());
            return false;
        }
        if (got == 1) {
            held_ = byte;
            return true;
        }
    }
}

}  // namespace velk
