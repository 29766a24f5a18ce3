#include "online/whole_file.h"

#include <filesystem>
#include <system_error>

#include "document/file_io.h"

namespace velk {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& utf8Path, uint64_t maxSize) {
    if (utf8Path.empty())
        return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathFromUtf8(utf8Path), ec);
    if (ec || size > maxSize)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(utf8Path, static_cast<size_t>(size));
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return bytes;
}

}  // namespace velk
