#pragma once

// Lengths and prefixes of UTF-8 texts counted in characters (code points).

#include <cstddef>
#include <string>

namespace velk {

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& utf8);
// The first maxChars characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& utf8, size_t maxChars);

}  // namespace velk
