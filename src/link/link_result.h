#pragma once

#include <cstdint>

namespace velk {

// Framing bytes of the loader-port link.
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// Time limit of one whole reply.
inline constexpr int kReplyTimeoutMs = 4000;
// Capacity of the reply collector and of the LinkBuffer.
inline constexpr int32_t kLinkBufferCapacity = 256;

// Outcome of one exchange.
enum class LinkResult : int32_t {
    Success = 0,
    NoResponse = 1,
    BadChecksum = 2,
    NoEot = 3,
    NakReceived = 4,
    WrongCommand = 5,
    LibraryWriteFailed = 6,
    UnknownResponse = 7,
    UnsupportedPlc = 8,
};

}  // namespace velk
