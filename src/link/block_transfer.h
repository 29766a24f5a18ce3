#pragma once

// The block engines: data larger than one request moves to and from a module
// in blocks of at most 60 data bytes, one exchange per block, with the
// modeless progress window and its Cancel button (the TransferHost's). They
// show no message: a failure comes back as the outcome, for the caller to say.

#include <cstdint>
#include <functional>

#include "codec/module_format.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "link/packet_buffer.h"
#include "platform/transfer_host.h"

namespace velk {

// What a block transfer carries; travels as its two decimal digits.
enum AreaCode : int {
    kAreaParams232 = 11,
    kAreaFrames232 = 22,
    kAreaParams422 = 33,
    kAreaFrames422 = 44,
    kAreaOsImage = 77,
    kAreaOsHeader = 88,
};

inline constexpr int kMaxBlockData = 60;
inline constexpr int kBasicParamsTotal = 30;
// Sequence numbers run 0..99, then 0 again.
inline constexpr int kSequenceWrap = 100;

// The progress window's status text and percentage ("WorkingState").
inline constexpr int kProgressStatusId = 800;
inline constexpr int kProgressRateId = 802;

bool IsParameterArea(int area);                // 11 or 33
bool IsReceivableArea(int area);               // 11, 22, 33, 44
int AreaForChannel(int channel, bool frames);  // 232 -> 11/22, other -> 33/44
inline int NextSequence(int sequence) {
    return (sequence + 1) % kSequenceWrap;
}

// The requests, built in buffer (cleared first): STX ... checksum ETX.
// A block write carries `length` bytes of data; `more` chooses '1','1'.
void BuildBlockWriteRequest(PacketBuffer& buffer, uint16_t slot, int area, bool more, int sequence,
                            const uint8_t* data, int length, bool cancel);
void BuildBlockReadRequest(PacketBuffer& buffer, uint16_t slot, int area, int sequence, int size,
                           bool cancel);

// Writes count bytes to the module. Success when every block was
// acknowledged; Cancelled after the Cancel button; a failure otherwise, with
// the exchange's result when one failed, or its LinkFault when nothing could
// start (count < 1, another transfer running).
Outcome SendBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                   const uint8_t* data, int32_t count);

// Receives the image of an area (11, 22, 33, 44). On success the image
// (kImageSize bytes, zero after what arrived) is handed to store with the
// number of bytes that arrived, before the buffer is released. Outcomes as
// SendBlocks.
using ReceivedImageSink = std::function<void(const uint8_t* image, int32_t received)>;
Outcome ReceiveBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                      const ReceivedImageSink& store);

// The engine variants of the flash and mode commands (see block_variants.h).

// SendBlocks with a progress window only when withProgress ("Transmiting"),
// a progress total of count for every area, the one-byte cancel form, and a
// count of 0 that sends nothing and succeeds.
Outcome TransmitBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                       const uint8_t* data, int32_t count, bool withProgress);

// What a ReceiveReplyBlocks run gave beside its outcome.
struct ReplyLength {
    int32_t length = 0;  // the progress total: 30 for areas 11/33, else the first block's count
    int32_t stored = 0;  // bytes that went into the caller's buffer
};

// ReceiveBlocks into buffer (bytes past capacity dropped), until the block
// whose more flag (reply bytes 2-3) is 0. A reply that breaks the block rules
// (ReplyBlockCollector) fails with UnknownResponse.
Outcome ReceiveReplyBlocks(LinkSession& link, platform::WindowRef owner, uint16_t slot, int area,
                           uint8_t* buffer, int32_t capacity, ReplyLength* length = nullptr);

}  // namespace velk
