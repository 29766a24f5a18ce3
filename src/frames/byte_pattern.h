#pragma once

// Byte patterns typed by the user: the bytes velk-frame match takes and what
// the monitor's find looks for in a row.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velk {

// Hex digits in pairs, blanks between pairs or not: "02 41 03", "024103".
// nullopt for any other character, an odd digit count or a pair split by a
// blank. An empty or blank text gives no bytes.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

// A find pattern: text in double quotes ("AB", its characters' bytes as they
// stand, quotes inside included) or hex bytes as ParseHexBytes takes them.
// Blanks around the pattern do not count. nullopt when it is neither, or
// when it holds no byte: an empty pattern finds nothing.
std::optional<std::vector<uint8_t>> ParseBytePattern(std::string_view text);

// True when bytes[0..count) hold pattern somewhere, in a row.
bool ContainsBytes(const uint8_t* bytes, int32_t count, const std::vector<uint8_t>& pattern);

}  // namespace velk
