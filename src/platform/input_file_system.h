#pragma once

// What the readers of input_file.cpp share with their twins
// (input_file_posix.cpp, input_file_win32.cpp). Private to platform/.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_file.h"

namespace velk::input_detail {

inline constexpr size_t kReadChunk = 64 * 1024;

// FNV-1a: enough to tell a changed file from the one read, cheaply.
inline uint64_t HashBytes(const uint8_t* data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

inline std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

inline std::string TooLargeText(uint64_t size, size_t maxBytes) {
    return "is " + std::to_string(size) + " bytes; at most " + SizeText(maxBytes) + " is read";
}

inline InputRead Failed(std::string why,
                        InputRead::Problem problem = InputRead::Problem::Unreadable) {
    InputRead r;
    r.problem = problem;
    r.error = std::move(why);
    return r;
}

// An open regular file, read in chunks as it gives them, so that a small file
// costs its size and not the maximum.
template <typename ReadSome>
bool ReadChunks(ReadSome&& readSome, size_t limit, uint64_t expected, std::vector<uint8_t>& bytes,
                std::string& error) {
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(expected, limit)));
    while (bytes.size() < limit) {
        const size_t at = bytes.size();
        const size_t want = std::min(kReadChunk, limit - at);
        bytes.resize(at + want);
        long got = readSome(bytes.data() + at, want);
        if (got < 0) {
            bytes.resize(at);
            error = SystemErrorText(static_cast<unsigned long>(-got));
            return false;
        }
        bytes.resize(at + static_cast<size_t>(got));
        if (got == 0)
            break;
    }
    return true;
}

// "No such file or directory", as the system says it.
std::string NoSuchFileText();

}  // namespace velk::input_detail
