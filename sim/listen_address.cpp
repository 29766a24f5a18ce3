/*
 * Turns HOST:PORT text into a host without brackets and a port number, and back into text, adding
 * brackets when the host holds a colon.
 */
#include "sim/listen_address.h"

#include "sim/key_values.h"

namespace velk::sim {

bool ParseListenAddress(const std::string& text, ListenAddress& address, std::string& error) {
    const std::string usage = "takes HOST:PORT (PORT 0 picks a free one)";
    // The last colon splits, so [::1]:5000 gives [::1] and 5000. With the port missing, [::1] is
    // cut to [: and fails the bracket test.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return error = usage + ", not " + (text.empty() ? "nothing" : text), false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            return error = usage + ", not " + text, false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return error = "takes an IPv6 host in brackets ([::1]:PORT), not " + text, false;
    }
    long long port = 0;
    if (!ReadWholeNumber(text.substr(colon + 1), 0, 65535, port, error))
        return error = "port " + error, false;
    // Written only after all checks, so a refused text leaves address as it was.
    address.host = host;
    address.port = static_cast<int>(port);
    return true;
}

std::string FormatListenAddress(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace velk::sim
