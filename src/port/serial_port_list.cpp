/*
 * Finds serial devices by file name under a /dev folder. Each prefix is one scan whose matches are
 * sorted by trailing number, and the scans are joined in a fixed order; a folder that cannot be
 * read adds nothing.
 */
#include "port/serial_port_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace velk {

namespace {

namespace fs = std::filesystem;

// ttyUSB2 before ttyUSB10.
bool ByNumber(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        const std::string digits = s.substr(i);
        // ttyUSB10 gives (ttyUSB, 10); no digits give -1, ahead of 0. Taking nine digits at most
        // keeps stol within a 32-bit long.
        return std::pair<std::string, long>(s.substr(0, i),
                                            digits.empty() ? -1 : std::stol(digits.substr(0, 9)));
    };
    return split(a) < split(b);
}

std::vector<std::string> Matching(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    // Errors land in ec instead of being thrown, so a missing folder just ends the loop.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end(), ByNumber);
    return out;
}

}  // namespace

std::vector<std::string> ListOtherSerialPorts(const std::string& devRoot) {
    const fs::path dev(devRoot);
    std::vector<std::string> ports;
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (std::string& p : Matching(dev, prefix))
            ports.push_back(std::move(p));
    for (std::string& p : Matching(dev / "serial" / "by-id", ""))
        ports.push_back(std::move(p));
    return ports;
}

}  // namespace velk
