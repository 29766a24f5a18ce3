#pragma once

// One monitored frame as the module reports it, and the two decoders that turn
// the received hex text into one.

#include <array>
#include <cstdint>

#include "codec/module_format.h"
#include "link/packet_buffer.h"

namespace velk {

// 524 bytes, multi-byte fields little-endian:
//   0  u16 direction   0 received by the channel, 1 transmitted
//   2  u16 mode        the channel's operating mode (MonitorModeText)
//   4  u16 size        valid bytes in data; rendered as at most 512
//   6  u16             not interpreted
//   8  u32 timeStamp   units of 10 ms
//  12  512 bytes data
// Modules of major version 3 or later send exactly this image; for older ones
// only size and data are filled.
struct MonitorRecord {
    static constexpr int32_t kSize = kMonitorRecordSize;
    static constexpr int32_t kDataOffset = 12;
    static constexpr int32_t kMaxData = kMonitorRecordData;

    std::array<uint8_t, kSize> bytes{};

    uint16_t Direction() const { return U16(0); }
    uint16_t Mode() const { return U16(2); }
    uint16_t Size() const { return U16(4); }
    uint32_t TimeStamp() const {
        return static_cast<uint32_t>(U16(8)) | (static_cast<uint32_t>(U16(10)) << 16);
    }
    const uint8_t* Data() const { return bytes.data() + kDataOffset; }
    uint8_t* Data() { return bytes.data() + kDataOffset; }
    // The bytes that are rendered: size, but never more than data holds.
    int32_t RenderedLength() const { return Size() > kMaxData ? kMaxData : Size(); }

    void SetDirection(uint16_t v) { SetU16(0, v); }
    void SetMode(uint16_t v) { SetU16(2, v); }
    void SetSize(uint16_t v) { SetU16(4, v); }
    void SetTimeStamp(uint32_t v) {
        SetU16(8, static_cast<uint16_t>(v & 0xFFFF));
        SetU16(10, static_cast<uint16_t>(v >> 16));
    }

  private:
    uint16_t U16(int at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
    void SetU16(int at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
};

// Both take the accumulated hex text of one frame and a zero-filled record;
// true when the record was filled, false when the text is rejected (the
// record may then hold part of it). A trailing odd character is ignored.
//
// Data only (modules before version 3): the bytes become data, their number
// size; 512 bytes or more are rejected.
bool DecodeDataOnly(const PacketBuffer& hex, MonitorRecord& record);
// Full record (version 3 and later): the bytes are the record image from its
// first byte; more than 524 are rejected.
bool DecodeFullRecord(const PacketBuffer& hex, MonitorRecord& record);

using MonitorRecordDecoder = bool (*)(const PacketBuffer& hex, MonitorRecord& record);
// DecodeFullRecord from major version 3 on, DecodeDataOnly below (and for -1,
// no version read).
MonitorRecordDecoder DecoderForVersion(int moduleVersion);

}  // namespace velk
