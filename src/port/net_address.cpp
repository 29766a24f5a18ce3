#include "port/net_address.h"

#include <cctype>

namespace velk {

namespace {

// Length of the scheme before "://", 0 when text has none.
size_t SchemeLength(std::string_view text) {
    const size_t at = text.find("://");
    // One letter before ':' is a drive (C://x), not a scheme.
    if (at == std::string_view::npos || at < 2)
        return 0;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (size_t i = 1; i < at; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return at;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool LooksLikeNetAddress(std::string_view text) {
    return SchemeLength(text) != 0;
}

std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string* error) {
    // Every refusal passes through here, so error, when given, is written only together with
    // nullopt and keeps its old value on success.
    auto fail = [error](std::string why) -> std::optional<NetAddress> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const size_t schemeLength = SchemeLength(text);
    if (schemeLength == 0)
        return fail("not a network address (socket://HOST:PORT or rfc2217://HOST:PORT)");
    NetAddress address;
    const std::string scheme = Lower(text.substr(0, schemeLength));
    if (scheme == "socket")
        address.scheme = NetScheme::Raw;
    else if (scheme == "rfc2217")
        address.scheme = NetScheme::Rfc2217;
    else
        return fail("unknown scheme \"" + std::string(text.substr(0, schemeLength)) +
                    "\" (socket://HOST:PORT or rfc2217://HOST:PORT)");

    std::string_view rest = text.substr(schemeLength + 3);
    std::string_view host;
    std::string_view port;
    // Brackets are stripped: "[::1]:4000" gives host "::1" and port "4000". Only a colon may
    // follow the closing bracket.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return fail("the host's '[' has no ']'");
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (rest.empty() || rest.front() != ':')
            return fail("no port after the host (HOST:PORT)");
        port = rest.substr(1);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return fail("no port after the host (HOST:PORT)");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        // The split was at the last colon, so one left in the host means an IPv6 address without
        // brackets, as in "::1:4000", where address and port cannot be told apart.
        if (host.find(':') != std::string_view::npos)
            return fail("an IPv6 host goes in brackets ([::1]:PORT)");
    }
    if (host.empty())
        return fail("no host before the port (HOST:PORT)");
    // Keeps a path or a user part, as in "user@host", from passing as part of the name.
    for (char c : host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@')
            return fail("\"" + std::string(host) + "\" is not a host name");
    unsigned long number = 0;
    for (char c : port) {
        // Testing number before adding a digit keeps it at 655359 or less, so a long run of digits
        // cannot overflow.
        if (!std::isdigit(static_cast<unsigned char>(c)) || number > 65535)
            return fail("the port \"" + std::string(port) + "\" is not a number from 1 to 65535");
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    // Catches what the loop lets through: an empty port, 0, and a value such as 70000 that passes
    // the limit only with its last digit.
    if (port.empty() || number < 1 || number > 65535)
        return fail("the port \"" + std::string(port) + "\" is not a number from 1 to 65535");
    address.host = std::string(host);
    address.port = static_cast<uint16_t>(number);
    return address;
}

std::string NetAddressText(const NetAddress& address) {
    const char* scheme = address.scheme == NetScheme::Raw ? "socket://" : "rfc2217://";
    // A colon in the host means IPv6; the brackets let ParseNetAddress read the text back.
    const bool brackets = address.host.find(':') != std::string::npos;
    return std::string(scheme) + (brackets ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

}  // namespace velk
