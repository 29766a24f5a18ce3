/*
 * Turns typed hex digits or quoted text into bytes and looks for such bytes in a longer run.
 * ParseBytePattern trims the text and either takes the quoted characters or leaves the work to
 * ParseHexBytes.
 */
#include "frames/byte_pattern.h"

#include <algorithm>

#include "codec/hex_text.h"

namespace velk {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<uint8_t> out;
    // The first digit of an unfinished pair, or -1 between pairs: '4' then '1' gives 4 * 16 + 1 =
    // 65.
    int high = -1;
    for (char c : text) {
        if (IsBlank(c)) {
            if (high >= 0)
                return std::nullopt;  // a pair split by a blank
            continue;
        }
        const int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> ParseBytePattern(std::string_view text) {
    text = Trimmed(text);
    std::optional<std::vector<uint8_t>> bytes;
    // The size test keeps a single quote character from serving as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        bytes.emplace(inner.begin(), inner.end());
    } else {
        bytes = ParseHexBytes(text);
    }
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

bool ContainsBytes(const uint8_t* bytes, int32_t count, const std::vector<uint8_t>& pattern) {
    // std::search finds an empty pattern at the start, so it is refused first. count must be known
    // positive before the cast, which would turn -1 into a huge size.
    if (pattern.empty() || count <= 0 || pattern.size() > static_cast<size_t>(count))
        return false;
    const uint8_t* end = bytes + count;
    return std::search(bytes, end, pattern.begin(), pattern.end()) != end;
}

}  // namespace velk
