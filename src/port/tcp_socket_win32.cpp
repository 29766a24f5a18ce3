// Winsock; tcp_socket_posix.cpp is the POSIX twin.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>
#include <string>

#include "port/tcp_socket.h"

namespace velk::net {

namespace {

// Winsock wants one start-up per process; it stays up until the process ends.
bool StartWinsock(std::string& error) {
    // The result is static, so a failed start-up is reported again to each later caller. call_once
    // also holds back threads that arrive while the first is still starting Winsock.
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0)
        error = "Winsock did not start (" + std::to_string(result) + ")";
    return result == 0;
}

// Turns a system or Winsock code into text without a trailing full stop or line end, so it can
// stand inside a longer message. A code the system has no text for becomes, for example, "error
// 12345".
std::string SystemText(int code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into text, hence
    // the cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed
    // for placeholders such as %1.
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text)
        ::LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Milliseconds left, never negative: WSAPoll takes a negative timeout as "wait for ever", so a
// passed deadline must become 0. Fractions are cut off, so 0.4 ms left also gives 0.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Returns the event bits, 0 on timeout or a negative value on failure. Error and hang-up bits come
// back even when not asked for, so a positive result only means that the next socket call will
// tell the outcome.
int PollFor(SOCKET s, short events, int ms) {
    WSAPOLLFD p{};
    p.fd = s;
    p.events = events;
    const int r = ::WSAPoll(&p, 1, ms);
    return r > 0 ? p.revents : r;
}

// Tries one address until the deadline. On success the caller owns the socket, which stays
// non-blocking; on failure it is closed here and error is set.
SOCKET ConnectOne(const addrinfo* ai, std::chrono::steady_clock::time_point deadline,
                  std::string& error) {
    SOCKET s = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = SystemText(::WSAGetLastError());
        return INVALID_SOCKET;
    }
    // Must come before connect, which would otherwise block past the deadline. SendAll and
    // ReceiveNow also count on WSAEWOULDBLOCK from this socket.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    if (::connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            error = SystemText(::WSAGetLastError());
            ::closesocket(s);
            return INVALID_SOCKET;
        }
        // The poll only says that the attempt has ended; SO_ERROR says how. A refused connection
        // also wakes the poll, so both values are checked.
        const int revents = PollFor(s, POLLOUT, Remaining(deadline));
        int soError = 0;
        int length = sizeof soError;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
        if (revents <= 0 || soError != 0) {
            error = revents == 0 ? "no answer to the connection within the time"
                                 : SystemText(soError ? soError : ::WSAGetLastError());
            ::closesocket(s);
            return INVALID_SOCKET;
        }
    }
    // Turns off Nagle's algorithm, so small writes are not held back to be joined with later ones.
    BOOL noDelay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof noDelay);
    return s;
}

}  // namespace

// Tries the host's addresses in the resolver's order until one connects. Go by the returned
// handle, not by error: when a second address connects after the first failed, error still holds
// the first one's text.
SocketHandle Connect(const std::string& host, uint16_t port, int timeoutMs, std::string& error) {
    if (!StartWinsock(error))
        return kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (r != 0) {
        error = SystemText(r);
        return kNoSocket;
    }
    // One deadline serves all addresses: with 3000 ms, a first address that takes 2500 leaves 500
    // for the next. The clock starts after the name lookup, whose time is not counted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    SOCKET s = INVALID_SOCKET;
    for (const addrinfo* ai = found; ai && s == INVALID_SOCKET; ai = ai->ai_next)
        s = ConnectOne(ai, deadline, error);
    ::freeaddrinfo(found);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

// Sends the whole buffer or fails; the deadline covers all of it, not each chunk. On false, part
// of the data may already have gone out, and the caller is not told how much.
bool SendAll(SocketHandle socket, const uint8_t* data, size_t n, int timeoutMs,
             std::string& error) {
    const SOCKET s = static_cast<SOCKET>(socket);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (n > 0) {
        // Keeps the length within int. 100000 bytes go as 65536 and then 34464, if send takes each
        // chunk whole; after a partial send, data and n move on by what was taken.
        const int chunk = n > 65536 ? 65536 : static_cast<int>(n);
        const int sent = ::send(s, reinterpret_cast<const char*>(data), chunk, 0);
        if (sent > 0) {
            data += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        const int code = ::WSAGetLastError();
        if (sent < 0 && code != WSAEWOULDBLOCK) {
            error = SystemText(code);
            return false;
        }
        // The send buffer is full, so wait until it has room and then try the same bytes again.
        if (PollFor(s, POLLOUT, Remaining(deadline)) <= 0) {
            error = "the peer took no bytes within the time";
            return false;
        }
    }
    return true;
}

// Never waits on a non-blocking socket. Bytes give a count, an orderly close sets gone without an
// error, a failure sets gone with its text, and WSAEWOULDBLOCK leaves the result as constructed.
Received ReceiveNow(SocketHandle socket, uint8_t* buffer, size_t capacity) {
    Received r;
    const int chunk = capacity > 65536 ? 65536 : static_cast<int>(capacity);
    const int n = ::recv(static_cast<SOCKET>(socket), reinterpret_cast<char*>(buffer), chunk, 0);
    if (n > 0) {
        r.count = static_cast<size_t>(n);
    } else if (n == 0 && capacity > 0) {
        r.gone = true;
    } else if (n < 0) {
        const int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            r.gone = true;
            r.error = SystemText(code);
        }
    }
    return r;
}

// Also true when the peer has closed or the connection failed; the following ReceiveNow then
// reports it. For a listener it means a connection is waiting.
bool WaitReadable(SocketHandle socket, int ms) {
    return PollFor(static_cast<SOCKET>(socket), POLLIN, ms) > 0;
}

void Close(SocketHandle socket) {
    if (socket != kNoSocket)
        ::closesocket(static_cast<SOCKET>(socket));
}

// port goes in and out: with 0 the system picks a free port, and the number actually bound is
// written back.
SocketHandle Listen(const std::string& host, uint16_t& port, std::string& error) {
    if (!StartWinsock(error))
        return kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST accepts only an address literal as host, so no name lookup takes place here.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        error = SystemText(r);
        return kNoSocket;
    }
    SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == INVALID_SOCKET ||
        ::bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 ||
        ::listen(s, 4) != 0) {
        // The code is read before closesocket and freeaddrinfo, which could overwrite it.
        error = SystemText(::WSAGetLastError());
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        ::freeaddrinfo(found);
        return kNoSocket;
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    int length = sizeof bound;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    // The family follows from the host given, so the port is read from the matching structure; it
    // is stored in network byte order.
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return static_cast<SocketHandle>(s);
}

// Waits up to ms for a connection. A timeout and a failed accept both give kNoSocket.
SocketHandle Accept(SocketHandle listener, int ms) {
    if (!WaitReadable(listener, ms))
        return kNoSocket;
    SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    // The same set-up as in ConnectOne, so SendAll and ReceiveNow work alike on accepted and
    // connected sockets.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    BOOL noDelay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                 sizeof noDelay);
    return static_cast<SocketHandle>(s);
}

}  // namespace velk::net
