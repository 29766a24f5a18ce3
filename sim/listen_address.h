#pragma once

#include <string>

namespace velk::sim {

// --listen HOST:PORT; an IPv6 host in brackets ([::1]:5000). Port 0: the
// system picks one.
struct ListenAddress {
    std::string host;
    int port = 0;
};

bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& error);
// "HOST:PORT" as the server prints it, brackets around an IPv6 host.
std::string FormatListenAddress(const std::string& host, int port);

}  // namespace velk::sim
