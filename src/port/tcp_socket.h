#pragma once

// The few TCP calls the network port makes, one file per platform
// (tcp_socket_posix.cpp, tcp_socket_win32.cpp). Sockets are non-blocking:
// nothing here waits longer than it is told.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::net {

using SocketHandle = intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Resolves host and connects to the first address that takes the connection
// within timeoutMs (Nagle off: a request goes out whole at once). kNoSocket
// and why in error otherwise, in the system's words.
SocketHandle Connect(const std::string& host, uint16_t port, int timeoutMs, std::string& error);

// Puts all n bytes on the connection, waiting at most timeoutMs for room.
// False (why in error) when the connection failed or the time ran out.
bool SendAll(SocketHandle socket, const uint8_t* data, size_t n, int timeoutMs, std::string& error);

struct Received {
    size_t count = 0;   // bytes taken
    bool gone = false;  // the peer closed or reset the connection
    std::string error;  // why, when gone by an error
};

// Takes what has arrived, at most capacity bytes, without waiting.
Received ReceiveNow(SocketHandle socket, uint8_t* buffer, size_t capacity);

// Waits at most ms until bytes (or the end of the connection) can be read.
bool WaitReadable(SocketHandle socket, int ms);

void Close(SocketHandle socket);

// A listening socket on host (a literal address) and port; port 0 takes one
// the system picks, and port is set to it. For servers in tests and tools.
SocketHandle Listen(const std::string& host, uint16_t& port, std::string& error);
// The next connection, waiting at most ms; kNoSocket when none came. The
// connection is non-blocking as those of Connect are.
SocketHandle Accept(SocketHandle listener, int ms);

}  // namespace velk::net
