#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Every byte of a file, read once; nullopt when it cannot be opened or read
// whole (a folder, a missing name, a file that shrank while it was read) or
// is longer than maxSize.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& utf8Path,
                                                  uint64_t maxSize = UINT64_MAX);

}  // namespace velk
