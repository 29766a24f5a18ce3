#pragma once

// The name of a port reached over TCP: socket://HOST:PORT (raw bytes, a serial
// device server's TCP mode) or rfc2217://HOST:PORT (telnet with the
// COM-PORT-OPTION, RFC 2217).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

enum class NetScheme { Raw, Rfc2217 };

struct NetAddress {
    NetScheme scheme = NetScheme::Raw;
    std::string host;  // without the brackets of an IPv6 literal
    uint16_t port = 0;
};

// Whether text is written as SCHEME://...: a network port, known scheme or not.
// A device path or COMn is not; neither is a drive letter (C://x).
bool LooksLikeNetAddress(std::string_view text);

// The address text names, or nullopt with why not in error: an unknown scheme,
// no host, a port that is not 1 to 65535.
std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string* error);

// The address as it is written (the host of an IPv6 literal in brackets).
std::string NetAddressText(const NetAddress& address);

}  // namespace velk
