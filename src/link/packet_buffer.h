#pragma once

#include <cstdint>
#include <memory>

namespace velk {

// Fixed-capacity byte buffer of one packet; never grows.
class PacketBuffer {
  public:
    PacketBuffer();  // capacity 256
    explicit PacketBuffer(int32_t capacity);
    virtual ~PacketBuffer();
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;

    void Clear();
    // Refused without touching memory when the buffer is full.
    bool AppendByte(uint8_t byte);
    int32_t AppendBytes(const uint8_t* source, int32_t count);
    PacketBuffer& CopyFrom(const PacketBuffer& other);
    // Refused (false, nothing appended) when two more bytes do not fit.
    bool AppendChecksum();
    int32_t GetLength() const { return length_; }
    int32_t GetCapacity() const { return capacity_; }

    const uint8_t* Data() const { return data_.get(); }
    uint8_t operator[](int32_t i) const { return data_[i]; }

  private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
};

// Link checksum: 8-bit sum of data[1..length-1] (the leading STX or ACK is not summed).
uint8_t LinkChecksum(const uint8_t* data, int32_t length);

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

// Appends value as two upper-case hex characters; false when they do not fit.
bool AppendHexByte(PacketBuffer& buffer, uint8_t value);

}  // namespace velk
