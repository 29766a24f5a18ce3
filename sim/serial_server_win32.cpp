// The server's lines on Windows: an existing COM port (one end of a virtual
// null-modem pair, or a cable to another PC) and a TCP port. A stop (Ctrl+C,
// the console closing) sets the flag and an event that the waits of a line
// also wait on.

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "sim/listen_address.h"
#include "sim/serial_server.h"

namespace velk::sim {

namespace {

// Opens the COM port or TCP port that the options name and gives the server blocking calls on it
// that a stop can end. The console handler sets the stop flag and then an event: the flag is
// looked at between steps, the event wakes waits already under way. COM reads block with a short
// time-out and look at the flag in between, while the TCP side uses non-blocking sockets and
// sleeps on one socket event together with the stop event. CatchStopSignals has to run before
// serving starts, since nothing else here ties the flag and the event to the console.
HANDLE g_stopEvent = nullptr;
StopFlag* g_stopFlag = nullptr;

// Created on first use as a manual-reset event, and nothing here resets it: after a stop, later
// waits on it return at once too.
HANDLE StopEvent() {
    if (!g_stopEvent)
        g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return g_stopEvent;
}

// Windows runs this on a thread of its own. The flag is set before the event, so that a wait the
// event ends finds the flag already set. TRUE reports the event as handled, which keeps Ctrl+C
// from ending the process by default.
BOOL WINAPI OnConsoleEvent(DWORD) {
    if (g_stopFlag)
        *g_stopFlag = 1;
    SetEvent(StopEvent());
    return TRUE;
}

// The default argument reads the calling thread's last error at the call; the socket callers pass
// their own code instead.
std::string LastError(DWORD code = GetLastError()) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (text) {
        // With a length of -1 the count includes the terminator: "Busy" gives 5, so the string is
        // sized to 4 and the second call writes its terminator over the string's own.
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            out.resize(static_cast<size_t>(n - 1));
            WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
        }
        LocalFree(text);
    }
    // System messages end in a full stop and a line break, which would split the line they are put
    // into.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

// Milliseconds to wait for deadlineNs, rounded up.
DWORD MsUntil(long long deadlineNs) {
    // Rounding up keeps the loops that wait from spinning on waits of 0 ms just before the
    // deadline: 1 ns left gives 1 ms, 2500000 ns give 3 ms, a deadline already past gives 0.
    const long long left = deadlineNs - MonotonicNs();
    return left <= 0 ? 0 : static_cast<DWORD>((left + 999999) / 1000000);
}

// "COM7" is the device \\.\COM7 (COM10 and up need that form too).
std::wstring DevicePath(const std::string& name) {
    std::string path = name;
    // Only "COM" in either case followed by nothing but digits gets the prefix. "COM" alone,
    // "COM7x" or a name that already has the prefix goes through unchanged.
    bool comPort = name.size() > 3 && _strnicmp(name.c_str(), "COM", 3) == 0;
    for (size_t i = 3; comPort && i < name.size(); ++i)
        comPort = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (comPort)
        path = "\\\\.\\" + name;
    // UTF-16 never needs more units than UTF-8 has bytes, so the path's byte count is room enough.
    // A failed conversion leaves an empty name, which CreateFileW refuses.
    std::wstring wide(path.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return wide;
}

// An existing COM port. Nobody hangs up on it: the client is whoever sends;
// the line ends only when the device fails. Blocking reads with time-outs,
// as the tool's own port reads a COM port (wine's ports serve those well).
class ComLine final : public ServerLine {
  public:
    ComLine(const ServerOptions& options, const StopFlag& stop)
        : name_(options.device), baud_(options.baud), stop_(stop) {}
    ~ComLine() override {
        if (port_ != INVALID_HANDLE_VALUE)
            CloseHandle(port_);
    }

    bool Open(std::string& error) {
        // Share mode 0 keeps other programs off the port while it is held. Without the overlapped
        // flag ReadFile and WriteFile block, so the time-outs set below are what bounds them.
        port_ = CreateFileW(DevicePath(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            error = "cannot open " + name_ + ": " + LastError();
            return false;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // Also the test for a serial port, as other files and devices fail it. Settings not
        // assigned below keep the driver's values.
        if (!GetCommState(port_, &dcb)) {
            error = name_ + " is not a serial port: " + LastError();
            return false;
        }
        dcb.BaudRate = static_cast<DWORD>(baud_);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        // From here on the line is made transparent: no XON/XOFF, so 0x11 and 0x13 pass as data,
        // zero bytes are kept, and sending does not wait for CTS or DSR. DTR and RTS are held on
        // for a peer that looks for them.
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(port_, &dcb)) {
            error = "cannot set " + name_ + " to " + std::to_string(baud_) + " 8N1: " + LastError();
            return false;
        }
        // A read waits at most kReadWaitMs for its first byte, so that a stop
        // is seen; one of what is queued ends at once.
        COMMTIMEOUTS timeouts{0, 0, kReadWaitMs, 0, kWriteWaitMs};
        if (!SetCommTimeouts(port_, &timeouts)) {
            error = "cannot set the time-outs of " + name_ + ": " + LastError();
            return false;
        }
        // Bytes queued before now must not be taken for the start of the first request.
        PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR);
        return true;
    }

    std::string Name() const override { return name_; }

    // Waits for one byte only, because asking for the whole buffer would hold a short request back
    // until the time-out. A successful read of 0 bytes is a time-out and leads to another look at
    // the flag. The size must be at least 1.
    long Read(uint8_t* buffer, size_t size) override {
        DWORD got = 0;
        while (got == 0) {
            if (stop_)
                return kInterrupted;
            if (!ReadFile(port_, buffer, 1, &got, nullptr))
                return kLineGone;
        }
        // And what came with it.
        DWORD errors = 0;
        COMSTAT status{};
        // ClearCommError is called for the count of queued bytes. With 4 more queued after the
        // first, the call returns 5; size - 1 keeps the rest within the buffer. If this second
        // read fails, the first byte is still returned.
        if (size > 1 && ClearCommError(port_, &errors, &status) && status.cbInQue > 0) {
            DWORD more = 0;
            const DWORD want = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(size - 1));
            if (ReadFile(port_, buffer + 1, want, &more, nullptr))
                got += more;
        }
        return static_cast<long>(got);
    }

    bool Write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            if (stop_)
                return false;
            DWORD n = 0;
            // A write that times out succeeds with a smaller count, so the loop sends the rest and
            // looks at the flag at least about once a second.
            if (!WriteFile(port_, data, static_cast<DWORD>(size), &n, nullptr))
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    bool WaitForClient() override { return !stop_; }

    // A client's leaving cannot be seen on a COM port, so only a stop ends this early. The final
    // look at the flag covers a deadline that had already passed on entry.
    bool PauseUntil(long long deadlineNs) override {
        while (MonotonicNs() < deadlineNs)
            if (WaitForSingleObject(StopEvent(), MsUntil(deadlineNs)) == WAIT_OBJECT_0)
                return false;
        return !stop_;
    }

  private:
    // Also the longest a stop can go unnoticed in a read on a silent line.
    static constexpr DWORD kReadWaitMs = 200;
    static constexpr DWORD kWriteWaitMs = 1000;

    std::string name_;
    int baud_;
    const StopFlag& stop_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
};

// A TCP port: one client at a time, the next waits in the listen queue.
class TcpLine final : public ServerLine {
  public:
    explicit TcpLine(const StopFlag& stop) : stop_(stop) {}
    // The sockets go before the event they signal, and WSACleanup comes last, only if WSAStartup
    // succeeded.
    ~TcpLine() override {
        DropClient();
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        if (events_)
            WSACloseEvent(events_);
        if (started_)
            WSACleanup();
    }

    bool Open(const std::string& listen, std::string& error) {
        ListenAddress address;
        if (!ParseListenAddress(listen, address, error)) {
            error = "--listen " + error;
            return false;
        }
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            error = "cannot start Windows sockets";
            return false;
        }
        started_ = true;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int r =
            getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found);
        if (r != 0) {
            // getaddrinfo returns its error code rather than leaving it to be fetched.
            error = "cannot listen on " + listen + ": " + LastError(static_cast<DWORD>(r));
            return false;
        }
        std::string why = "no address";
        // The first address that can be bound and listened on wins; if none can, the reason of the
        // last failure is reported.
        for (addrinfo* a = found; a && listener_ == INVALID_SOCKET; a = a->ai_next) {
            SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) {
                why = LastError(static_cast<DWORD>(WSAGetLastError()));
                continue;
            }
            // The port is ours alone while we listen.
            const BOOL on = TRUE;
            setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                       sizeof on);
            if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || ::listen(s, 8) != 0) {
                // Fetched before closesocket, which may change the last error.
                why = LastError(static_cast<DWORD>(WSAGetLastError()));
                closesocket(s);
                continue;
            }
            listener_ = s;
        }
        freeaddrinfo(found);
        if (listener_ == INVALID_SOCKET) {
            error = "cannot listen on " + listen + ": " + why;
            return false;
        }
        sockaddr_storage bound{};
        int length = sizeof bound;
        // Reads back the port actually bound, so that the name is right even if port 0 left the
        // choice to the system.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
        const int port = bound.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                             : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        name_ = FormatListenAddress(address.host, port);
        events_ = WSACreateEvent();
        // WSAEventSelect also makes the listener non-blocking, which the accept loop in
        // WaitForClient relies on.
        return events_ != WSA_INVALID_EVENT && WSAEventSelect(listener_, events_, FD_ACCEPT) == 0;
    }

    std::string Name() const override { return name_; }

    // Tries recv before it waits: data may be there already, its event used up by a wait in Write
    // or PauseUntil. Any socket event ends the wait, so a wake-up without data just goes round
    // again.
    long Read(uint8_t* buffer, size_t size) override {
        for (;;) {
            if (client_ == INVALID_SOCKET || closed_)
                return 0;
            const int n = recv(client_, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
            if (n > 0)
                return n;
            if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
                return 0;  // closed or reset by the client
            if (!WaitEvents(INFINITE))
                return kInterrupted;
        }
    }

    bool Write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            if (client_ == INVALID_SOCKET || closed_ || stop_)
                return false;
            const int n =
                send(client_, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
            } else if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitEvents(INFINITE)) {
                return false;
            }
        }
        return true;
    }

    bool WaitForClient() override {
        DropClient();
        // Turned on again because taking the previous client switched it off. A client that queued
        // meanwhile is found by the accept below without a wait.
        WSAEventSelect(listener_, events_, FD_ACCEPT);
        while (!stop_) {
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) {
                if (WSAGetLastError() != WSAEWOULDBLOCK)
                    return false;
                // The result can be ignored, as the loop condition looks at the flag itself.
                WaitEvents(INFINITE);
                continue;
            }
            // The listener's event selection passes to the client: its own.
            WSAEventSelect(listener_, events_, 0);
            WSAEventSelect(c, events_, FD_READ | FD_WRITE | FD_CLOSE);
            // Paced replies go out a character at a time: no coalescing delay.
            const BOOL on = TRUE;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            client_ = c;
            closed_ = false;
            return true;
        }
        return false;
    }

    bool PauseUntil(long long deadlineNs) override {
        // The client's close ends the wait; its next request does not.
        while (MonotonicNs() < deadlineNs) {
            if (client_ == INVALID_SOCKET || closed_ || stop_)
                return false;
            // A request that arrives now wakes this early, but WaitEvents resets the event, so the
            // loop does not spin, and the bytes stay in the socket for the next Read.
            WaitEvents(MsUntil(deadlineNs));
        }
        return !(client_ == INVALID_SOCKET || closed_ || stop_);
    }

  private:
    // Waits for a socket event or a stop; false on a stop. Notes the client's close.
    bool WaitEvents(DWORD ms) {
        const HANDLE waits[2] = {events_, StopEvent()};
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, ms);
        // If both events are set the lower index is reported, hence the extra look at the flag. A
        // time-out falls through to true, so true means "look again", not "something came".
        if (woke == WAIT_OBJECT_0 + 1 || stop_)
            return false;
        if (woke == WAIT_OBJECT_0) {
            const SOCKET watched = client_ != INVALID_SOCKET ? client_ : listener_;
            WSANETWORKEVENTS happened{};
            // Fetches what happened and resets the event in one step; without it the manual-reset
            // event would stay set and later waits would return at once.
            if (WSAEnumNetworkEvents(watched, events_, &happened) == 0 && watched == client_ &&
                (happened.lNetworkEvents & FD_CLOSE))
                closed_ = true;  // it has left: what it sent last is of no use
        }
        return true;
    }

    void DropClient() {
        if (client_ != INVALID_SOCKET)
            closesocket(client_);
        client_ = INVALID_SOCKET;
        // The mark belongs to the socket just closed and must not carry over to the next client.
        closed_ = false;
    }

    const StopFlag& stop_;
    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    WSAEVENT events_ = nullptr;
    bool closed_ = false;
    std::string name_;
};

}  // namespace

long long MonotonicNs() {
    static const long long frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<long long>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const long long ticks = now.QuadPart;
    // Whole seconds and the remainder are converted apart, as ticks times 1000000000 would
    // overflow 64 bits after about 15 minutes at 10 MHz. At that rate 25000003 ticks give
    // 2000000000 + 500000300 ns.
    return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

void SleepUntilNs(long long deadlineNs) {
    // Sleep's granularity is coarse: sleep most of the way, then give up
    // the processor until the deadline.
    for (;;) {
        const long long left = deadlineNs - MonotonicNs();
        if (left <= 0)
            return;
        // With 5 ms left it sleeps 4 ms; from 2 ms down it only yields, trading processor time for
        // precision. The stop flag is not looked at here, unlike in PauseUntil.
        if (left > 2000000)
            Sleep(static_cast<DWORD>(left / 1000000 - 1));
        else
            SwitchToThread();
    }
}

std::unique_ptr<ServerLine> OpenServerLine(const ServerOptions& options, const StopFlag& stop,
                                           std::string& error) {
    // A listen address takes precedence over a device if both are given.
    if (!options.listen.empty()) {
        auto line = std::make_unique<TcpLine>(stop);
        if (!line->Open(options.listen, error))
            return nullptr;
        return line;
    }
    if (options.device.empty()) {
        error =
            "on Windows it serves an existing COM port (--port COMn, one end of a virtual "
            "null-modem pair) or TCP (--listen HOST:PORT)";
        return nullptr;
    }
    auto line = std::make_unique<ComLine>(options, stop);
    if (!line->Open(error))
        return nullptr;
    return line;
}

void CatchStopSignals(StopFlag& stop) {
    g_stopFlag = &stop;
    // The event is made before the handler is registered, so that the handler's thread and a
    // serving thread cannot both try to create it.
    StopEvent();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// No repeated kicks are needed: the stop event stays set, so a stop that falls between a look at
// the flag and a wait on the event still ends that wait.
void RunUntilStopped(StopFlag&, const std::function<void()>& serve) {
    serve();
}

}  // namespace velk::sim
