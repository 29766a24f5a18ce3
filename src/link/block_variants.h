#pragma once

// The pieces of the two engine variants that the flash and mode commands use:
//
// TransmitBlocks: SendBlocks with an optional progress window ("Transmiting"),
//   a progress total of the byte count for every area, a one-byte cancel form
//   (')' for areas 11/33, '*' otherwise, in place of the sub-command '2'),
//   failures returned to the caller unreported, and a count of 0 that sends
//   nothing and succeeds.
// ReceiveReplyBlocks: ReceiveBlocks into the caller's buffer (bytes past its
//   capacity dropped), running while the reply's bytes 2-3 (one hex byte) are
//   not 0; the progress total and the length are 30 for areas 11/33, else the
//   first block's count; failures returned unreported.
//
// What is here touches no port: the block plan, the request builder of the
// transmit variant and the collector of reply blocks. An engine is a loop of
// PumpMessages, build, SendRequest, WaitReply around them.

#include <cstdint>
#include <vector>

#include "link/packet_buffer.h"

namespace velk {

// Texts of the transmit variant's progress window.
inline constexpr const char* kTransmitTitle = "Transmiting";
inline constexpr const char* kTransmitStatus = "Transmiting Data......";

// Longest reply the receive variant takes before it gives up on a module
// that never clears its more flag: a channel document's size.
inline constexpr uint32_t kMaxReplyBytes = 24100;

// One block of a write: where its data starts, how many bytes it carries,
// whether blocks follow (the more flag) and its sequence number (0..99).
struct BlockSpan {
    int32_t offset = 0;
    int32_t length = 0;
    bool more = false;
    int sequence = 0;
};

// The blocks of a write of count bytes, blockSize (clamped to 1..60) per
// block, as SendBlocks cuts them. Empty for a count below 1.
std::vector<BlockSpan> PlanBlocks(int32_t count, int blockSize);

// One block write of the transmit variant in buffer (cleared first):
// STX 'z' '2' slot area more sequence length data checksum ETX; with cancel,
// the single byte ')' (areas 11, 33) or '*' (other areas) stands for '2'.
void BuildTransmitBlockRequest(PacketBuffer& buffer, uint16_t slot, int area,
                               const BlockSpan& block, const uint8_t* data, bool cancel);

// Percentage done / total, truncated; 100 when total is 0 or done passed it.
int BlockPercent(uint32_t done, uint32_t total);

// Takes the replies of a ReceiveReplyBlocks run, in order, into the caller's
// buffer. Checks every length before it uses it: a reply too short for its
// count field, one carrying fewer data characters than it announces, a block
// without data that still says more follow, or more than kMaxReplyBytes in
// all end the run as Invalid (the engine then returns UnknownResponse).
class ReplyBlockCollector {
  public:
    enum class Step { More, Done, Invalid };

    // buffer may be null when capacity is 0; it is not cleared here.
    ReplyBlockCollector(int area, uint8_t* buffer, int32_t capacity);

    // reply: the LinkBuffer after a successful WaitReply; dataLength: what
    // WaitReply gave, the characters between the echo and the checksum.
    Step Take(const PacketBuffer& reply, int32_t dataLength);

    uint32_t Total() const { return total_; }        // progress total
    uint32_t Received() const { return received_; }  // data bytes that arrived
    int32_t Stored() const { return stored_; }       // of them, in the buffer
    // The length a successful run reports: the progress total (for area 22
    // the first block's count). It may exceed the capacity and the bytes that
    // arrived; whoever reads the buffer bounds it by Stored() or the capacity.
    int32_t Length() const { return static_cast<int32_t>(total_); }
    int Percent() const { return BlockPercent(received_, total_); }

  private:
    bool parameters_;
    uint8_t* buffer_;
    int32_t capacity_;
    uint32_t total_;
    uint32_t received_ = 0;
    int32_t stored_ = 0;
    bool first_ = true;
};

}  // namespace velk
