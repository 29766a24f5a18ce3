/*
 * Holds one packet in fixed storage and appends raw bytes, hex pairs and the checksum. An append
 * that does not fit is refused whole, so callers never find half a field.
 */
#include "link/packet_buffer.h"

#include <algorithm>
#include <cstring>

#include "codec/hex_text.h"

namespace velk {

PacketBuffer::PacketBuffer() : PacketBuffer(256) {}

// A negative capacity becomes 0, giving a buffer that refuses every byte.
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

// Returns the length after the call; an unchanged length means refusal, or a count of 0. WaitReply
// detects an overlong reply this way.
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
    // A longer source is cut to this capacity without notice.
    length_ = std::min(capacity_, other.length_);
    if (length_ > 0)
        std::memcpy(data_.get(), other.data_.get(), static_cast<size_t>(length_));
    return *this;
}

bool PacketBuffer::AppendChecksum() {
    if (capacity_ - length_ < 2)
        return false;
    // The sum is taken before its own two characters are appended: STX 'j' sums to 0x6A and gains
    // "6A".
    return AppendHexByte(*this, LinkChecksum(data_.get(), length_));
}

uint8_t LinkChecksum(const uint8_t* data, int32_t length) {
    uint8_t sum = 0;
    for (int32_t i = 1; i < length; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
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
