#pragma once

// The link's text form of bytes: two hex characters a byte, and the words
// made of two bytes.

#include <cstdint>

namespace velk {

// High byte: character of the high nibble, low byte: of the low nibble. Upper case.
uint16_t ByteToHex(uint32_t value);
// The value of one hex digit ('0'-'9', 'A'-'F', 'a'-'f'); -1 for any other character.
int HexDigitValue(char c);
// Strict decoder: '0'-'9', 'A'-'F' (and 'a'-'f'); any other character counts as 0.
uint8_t HexToByte(char high, char low);
// Tolerant decoder of received counts and NAK codes (see its definition).
uint8_t HexPairToByte(char high, char low);
// n character pairs of source (2n characters) into n bytes, with HexToByte.
void HexTextToBytes(const char* source, uint8_t* destination, int32_t n);
inline uint16_t MakeWord(uint8_t low, uint8_t high) {
    return static_cast<uint16_t>(high * 256 + low);
}

}  // namespace velk
