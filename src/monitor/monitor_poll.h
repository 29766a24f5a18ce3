#pragma once

// One poll of the frame monitor: asks the module for the next frame one
// channel has sent or received, collects it chunk by chunk and stores it.
// No timer and no window here: the monitor dialog calls it on every 20 ms
// tick, velk-frame monitor from its own loop, and each acts on the result.
//
// Request (built in the LinkBuffer):
//   STX 'z' '4' slot("%02X") channel("55"|"66") chunkIndex(hex) blockSize(hex) sum ETX
// Reply data: mark(2) -(2) n(2) data(2n); mark "11": more chunks follow.
//
// Link use: app.shell (trace), app.clock, app.port, app.linkBuffer,
// app.linkBlockSize, through the exchange functions of link/transaction.h.

#include <cstdint>
#include <string>

#include "document/frame_document.h"
#include "link/link_result.h"
#include "link/link_session.h"
#include "monitor/monitor_record.h"
#include "monitor/monitor_record_store.h"
#include "platform/shell.h"

namespace velk {

// Channel codes of the monitor (what SetChannel takes).
inline constexpr uint8_t kMonitorChannel232 = 11;
inline constexpr uint8_t kMonitorChannel422 = 33;
// 11 for 232, 33 for any other channel.
uint8_t MonitorChannelCode(int channel);
// "55" for channel code 11, "66" otherwise.
std::string MonitorChannelText(uint8_t channelCode);

// The accumulator of one frame's hex text.
inline constexpr int32_t kMonitorAccumulatorSize = 5120;
// Room kept free in it; a chunk that would leave less closes the frame.
inline constexpr int32_t kMonitorAccumulatorReserve = 400;
inline constexpr const char* kMonitorBufferTrace = "Closed to Buf size!!";
// Continuation mark of a chunk that more chunks follow.
inline constexpr uint8_t kMonitorMoreChunks = 0x11;
// Chunk indexes run 0..99.
inline constexpr int kMonitorChunkWrap = 100;

// NAK codes that only mean "nothing now": the next tick asks again.
bool IsIgnoredMonitorNak(int code);  // 2, 3, 0x4A, 0x4D, 0x68

// What one poll asks of its caller.
enum class PollOutcome {
    // Keep polling. stored tells whether a row was added (update the row
    // count and scroll to the last row); otherwise nothing was waiting, the
    // NAK was one of the ignored codes, a NAK came on a later chunk, or the
    // decoder rejected the frame.
    Continue,
    // The module sent the end mark ("FFFF"): stop and show string 55
    // "Monitor is ended by Communication Module.". Nothing stored.
    EndedByModule,
    // A complete frame found the store full: stop and show string 21 with
    // the caption "알림". The stored rows stay.
    StoreFull,
    // An exchange failed (link tells how): stop. With LinkResult::NoResponse
    // the dialog shows "Serial Timeout." unless the connection is over USB;
    // otherwise it shows nothing.
    Failed,
};

struct PollResult {
    PollOutcome outcome = PollOutcome::Continue;
    bool stored = false;
    // A whole frame came that the decoder refused (longer than the module's
    // version reports: 512 bytes before V3): nothing was stored.
    bool dropped = false;
    // The failing or NAKed exchange's result; Success otherwise.
    LinkResult link = LinkResult::Success;
    int nakCode = 0;   // when link is NakReceived
    int requests = 0;  // requests sent in this poll (one per chunk)

    bool TimedOut() const {
        return outcome == PollOutcome::Failed && link == LinkResult::NoResponse;
    }
    // Monitoring goes on after this poll.
    bool KeepPolling() const { return outcome == PollOutcome::Continue; }
};

// What a monitor says of the frames its polls dropped: "3 frames were longer
// than this module version can report and were dropped".
std::string DroppedFramesText(int64_t count);

struct MonitorTarget {
    uint8_t slot = 0;
    uint8_t channelCode = kMonitorChannel232;         // 11 or 33
    MonitorRecordDecoder decoder = DecodeFullRecord;  // DecoderForVersion(moduleVersion)
};

// One poll. owner is the window that owns any menu change of the exchange
// (the "Port" command re-enabled on a time-out); no message box is shown.
PollResult PollMonitor(LinkSession& link, platform::WindowRef owner, const MonitorTarget& target,
                       MonitorRecordStore& store);

}  // namespace velk
