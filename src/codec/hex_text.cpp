/*
 * Converts between bytes and the two-character hex text of the link. Encoding gives upper case;
 * decoding comes in a strict form, where a character that is no hex digit counts as 0, and a
 * tolerant one that gives letters past F a value too. Neither decoder reports bad input, so a
 * caller that must detect it has to test characters with HexDigitValue.
 */
#include "codec/hex_text.h"

#include <algorithm>

namespace velk {

namespace {
// v must be 0..15; 0x37 + 10 is 0x41, 'A'.
char NibbleChar(unsigned v) {
    return static_cast<char>(v < 10 ? 0x30 + v : 0x37 + v);
}

int StrictDigit(char c) {
    return std::max(HexDigitValue(c), 0);
}

// Letters past F exceed a nibble: 'G' gives 71 - 55 = 16, 'Z' gives 35.
int TolerantDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 87;
    if (c >= 'A' && c <= 'Z')
        return c - 55;
    return 0;
}
}  // namespace

// Only the low 8 bits count: 0x3A gives 0x3341, '3' then 'A'.
uint16_t ByteToHex(uint32_t value) {
    unsigned v = value & 0xFF;
    return static_cast<uint16_t>((static_cast<uint8_t>(NibbleChar(v >> 4)) << 8) |
                                 static_cast<uint8_t>(NibbleChar(v & 0x0F)));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

uint8_t HexToByte(char high, char low) {
    return static_cast<uint8_t>(StrictDigit(high) * 16 + StrictDigit(low));
}

// A decimal digit counts as its value, a letter as its code minus 87 (lower
// case) or 55 (upper case), anything else as 0; kept to 8 bits.
uint8_t HexPairToByte(char high, char low) {
    // The sum can pass 255: "ZZ" is 35 * 16 + 35 = 595, kept as 83.
    return static_cast<uint8_t>((TolerantDigit(high) * 16 + TolerantDigit(low)) & 0xFF);
}

void HexTextToBytes(const char* source, uint8_t* destination, int32_t n) {
    if (source == nullptr || destination == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = HexToByte(source[2 * i], source[2 * i + 1]);
}

}  // namespace velk
