#include "document/file_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

namespace velk {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool PathExists(const std::string& utf8) {
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(utf8), ec);
}

size_t Utf8Length(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

std::string Utf8Prefix(const std::string& utf8, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) {
            if (chars == maxChars)
                return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes) {
    if (path.empty())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::path p = PathFromUtf8(path);
    if (std::filesystem::is_directory(p, ec))
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    // In chunks as the file gives them, so a small file costs its size, not the
    // maximum (a size asked first could change before the read).
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> bytes;
    while (bytes.size() < maxBytes) {
        const size_t at = bytes.size();
        const size_t want = std::min(kChunk, maxBytes - at);
        bytes.resize(at + want);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(want));
        bytes.resize(at + static_cast<size_t>(in.gcount()));
        if (static_cast<size_t>(in.gcount()) < want)
            break;
    }
    return bytes;
}

bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::path target = PathFromUtf8(path);
    // A link stays a link: the file it names is the one replaced.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
        std::filesystem::path linked = std::filesystem::weakly_canonical(target, ec);
        if (ec)
            return false;
        target = linked;
    }
    if (std::filesystem::is_directory(target, ec))
        return false;

    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temp = target;
    temp += ".~" + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++);

    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // Keep the old file's permissions on the new one.
    auto status = std::filesystem::status(target, ec);
    if (!ec && std::filesystem::exists(status))
        std::filesystem::permissions(temp, status.permissions(), ec);
    ec.clear();
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace velk
