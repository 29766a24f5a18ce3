#include "link/packet_buffer.h"

#include <algorithm>
#include <cstring>

namespace velk {

PacketBuffer::PacketBuffer() : PacketBuffer(256) {}

PacketBuffer::PacketBuffer(int32_t capacity)
    : data_(new uint8_t[capacity > 0 ? capacity : 0]()), capacity_(capacity > 0 ? capacity : 0) {}

PacketBuffer::~PacketBuffer() = default;

void PacketBuffer::Clear() {
    if (capacity_ > 0)
        std::memset(data_.get(), 0, static_cast<size_t>(capacity_));
    length_ = 0;
}

bool PacketBuffer::AppendByte(uint8_t byte) {
    if (length_ >= capacity_)
        return false;
    data_[length_++] = byte;
    return true;
}

int32_t PacketBuffer::AppendBytes(const uint8_t* source, int32_t count) {
    if (source == nullptr || count < 0 || count > capacity_ - length_)
        return length_;
    if (count > 0)
        std::memcpy(data_.get() + length_, source, static_cast<size_t>(count));
    length_ += count;
    return length_;
}

PacketBuffer& PacketBuffer::CopyFrom(const PacketBuffer& other) {
    if (&other == this)
        return *this;
    length_ = std::min(capacity_, other.length_);
    if (length_ > 0)
        std::memcpy(data_.get(), other.data_.get(), static_cast<size_t>(length_));
    return *this;
}

bool PacketBuffer::AppendChecksum() {
    if (capacity_ - length_ < 2)
        return false;
    return AppendHexByte(*this, LinkChecksum(data_.get(), length_));
}

uint8_t LinkChecksum(const uint8_t* data, int32_t length) {
    uint8_t sum = 0;
    for (int32_t i = 1; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

namespace {
char NibbleChar(unsigned v) {
    return static_cast<char>(v < 10 ? 0x30 + v : 0x37 + v);
}

int StrictDigit(char c) {
    return std::max(HexDigitValue(c), 0);
}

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
    return static_cast<uint8_t>((TolerantDigit(high) * 16 + TolerantDigit(low)) & 0xFF);
}

void HexTextToBytes(const char* source, uint8_t* destination, int32_t n) {
    if (source == nullptr || destination == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = HexToByte(source[2 * i], source[2 * i + 1]);
}

bool AppendHexByte(PacketBuffer& buffer, uint8_t value) {
    if (buffer.GetCapacity() - buffer.GetLength() < 2)
        return false;
    uint16_t hex = ByteToHex(value);
    buffer.AppendByte(static_cast<uint8_t>(hex >> 8));
    buffer.AppendByte(static_cast<uint8_t>(hex & 0xFF));
    return true;
}

}  // namespace velk
