// POSIX sockets; tcp_socket_win32.cpp is the Windows twin.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "port/tcp_socket.h"

namespace velk::net {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer is an error, not SIGPIPE
#else
// Here SO_NOSIGPIPE on the socket, where the system has it, does that job instead.
constexpr int kSendFlags = 0;
#endif

// Clamped at 0 because poll waits forever on a negative time.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Returns the events, 0 on a time-out, or -1 with errno. poll adds POLLERR and POLLHUP unasked, so
// a positive result says the socket has news, not that the news is good; the next call on the
// socket tells which.
int PollFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 ? p.revents : r;
}

// One address: a non-blocking connect, awaited until the deadline.
int ConnectOne(const addrinfo* ai, std::chrono::steady_clock::time_point deadline,
               std::string& error) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        // EINTR does not stop the connect: it goes on in the background as with EINPROGRESS and is
        // awaited the same way.
        if (errno != EINPROGRESS && errno != EINTR) {
            error = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        const int revents = PollFor(fd, POLLOUT, Remaining(deadline));
        if (revents <= 0) {
            error =
                revents == 0 ? "no answer to the connection within the time" : std::strerror(errno);
            ::close(fd);
            return -1;
        }
        // Writable means only that the attempt is over; SO_ERROR tells how it ended.
        int soError = 0;
        socklen_t length = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError != 0) {
            error = std::strerror(soError);
            ::close(fd);
            return -1;
        }
    }
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return fd;
}

}  // namespace

// Tries the addresses in the order the lookup gave them. error holds the reason of the last one
// that failed and may be filled even when a later one connects, so only kNoSocket means failure.
SocketHandle Connect(const std::string& host, uint16_t port, int timeoutMs, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (r != 0) {
        // EAI_SYSTEM means the reason is in errno.
        error = r == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(r);
        return kNoSocket;
    }
    // One limit for all the addresses, counted from the end of the lookup: of 4000 ms, a first
    // address refused after 1500 leaves 2500 for the next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next)
        fd = ConnectOne(ai, deadline, error);
    ::freeaddrinfo(found);
    return fd < 0 ? kNoSocket : fd;
}

// Sends first and polls only when there is no room. After false, part of the data may already be
// out, and the caller is not told how much.
bool SendAll(SocketHandle socket, const uint8_t* data, size_t n, int timeoutMs,
             std::string& error) {
    const int fd = static_cast<int>(socket);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, kSendFlags);
        if (sent > 0) {
            data += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = std::strerror(errno);
            return false;
        }
        // When the poll wakes for an error instead of room, the next send reports it.
        if (PollFor(fd, POLLOUT, Remaining(deadline)) <= 0) {
            error = "the peer took no bytes within the time";
            return false;
        }
    }
    return true;
}

// Nothing arrived yet leaves count 0 and gone false. A recv of 0 means the peer closed, but only
// when there was room: with capacity 0 it can return 0 on a live connection too.
Received ReceiveNow(SocketHandle socket, uint8_t* buffer, size_t capacity) {
    Received r;
    ssize_t n;
    do {
        n = ::recv(static_cast<int>(socket), buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        r.count = static_cast<size_t>(n);
    } else if (n == 0 && capacity > 0) {
        r.gone = true;
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        r.gone = true;
        r.error = std::strerror(errno);
    }
    return r;
}

// Also true on a hang-up or an error, so the caller goes on to ReceiveNow and finds the end there.
bool WaitReadable(SocketHandle socket, int ms) {
    return PollFor(static_cast<int>(socket), POLLIN, ms) > 0;
}

void Close(SocketHandle socket) {
    // Lets an owner that has reset its handle to kNoSocket call this again.
    if (socket != kNoSocket)
        ::close(static_cast<int>(socket));
}

SocketHandle Listen(const std::string& host, uint16_t& port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        error = ::gai_strerror(r);
        return kNoSocket;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted server take the port again while old connections linger in TIME_WAIT.
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
        // Taken before close, which may change errno.
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        ::freeaddrinfo(found);
        return kNoSocket;
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    // The port actually bound, which differs from the one asked for when that was 0; where it is
    // stored depends on the address family.
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

SocketHandle Accept(SocketHandle listener, int ms) {
    if (!WaitReadable(listener, ms))
        return kNoSocket;
    // On Linux the new socket does not inherit O_NONBLOCK from the listener, so its flags are set
    // below.
    const int fd = ::accept(static_cast<int>(listener), nullptr, nullptr);
    if (fd < 0)
        return kNoSocket;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
#ifdef SO_NOSIGPIPE
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &noDelay, sizeof noDelay);
#endif
    return fd;
}

}  // namespace velk::net
