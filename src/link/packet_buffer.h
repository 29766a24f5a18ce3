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

// Appends value as two upper-case hex characters; false when they do not fit.
bool AppendHexByte(PacketBuffer& buffer, uint8_t value);

}  // namespace velk
