#pragma once

// Whole-file reads and writes with UTF-8 path names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

std::filesystem::path PathFromUtf8(const std::string& utf8);

// Whether anything (file or folder) has that name; false on any error.
bool PathExists(const std::string& utf8);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& utf8);
// The first maxChars characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& utf8, size_t maxChars);

// At most maxBytes bytes of a file; nullopt when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes);

// Writes a temporary file in the same folder and renames it over path, so a
// failed write leaves an existing file exactly as it was.
bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size);

}  // namespace velk
