#pragma once

// Monitored traffic of the simulated modules: each channel keeps a queue of
// frames it has sent or received, and the monitor request hands them out.
// What the command line says about the traffic is in sim/monitor_traffic.h.
//
// Request 'z' '4' slot channel("55" RS-232C | "66" RS-422) index size
//   (10 characters; a block read names an area 11..44 where the channel is).
// Reply   ACK 'z' mark index n data  -- mark "11" when more chunks of this
//   frame follow, "00" on its last chunk; index echoes the request's; n data
//   bytes (at most the requested size and 60) as hex.
//   A module of major version 3 or later sends the 12-byte record head
//   (direction, mode, size, 0, time stamp in 10 ms, little-endian) and the
//   data; older modules the data only. The end mark is one chunk "FFFF".
//   NAK 0x68 when nothing is waiting, 0x02 for a malformed request or a
//   chunk index out of turn, 0xDC for an empty slot.
// Index 0 starts the next frame, or the one in progress again from its
// first chunk (its earlier chunks were lost to the client).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace velk::sim {

class PlcSimulator;
struct Request;
struct Response;
struct TrafficSpec;
struct TrafficOptions;

inline constexpr uint8_t kNakNothingToMonitor = 0x68;
// Frames a channel keeps waiting; later ones are lost, as in a module's buffer.
inline constexpr size_t kMonitorQueueLimit = 256;
inline constexpr int kMonitorChunkLimit = 60;
// The data bytes a monitored frame holds: 512 from V3 on; an older module's
// frame carries no record head and at most 511 (the monitor drops 512).
inline constexpr size_t kMaxFrameData = 512;
constexpr size_t MaxMonitoredFrame(int majorVersion) {
    return majorVersion >= 3 ? kMaxFrameData : kMaxFrameData - 1;
}

struct MonitoredFrame {
    uint16_t direction = 1;     // 1 transmitted by the channel, 0 received
    uint16_t mode = 3;          // the channel's operating mode (3 user defined)
    std::vector<uint8_t> data;  // at most 512 bytes are sent
    // 10 ms units; unset: the time the frame is first handed out.
    std::optional<uint32_t> timeStamp;
};

// What a generator puts on its channel, one frame at a time: direction, mode
// and data (the generator gives the time stamp).
class FrameMaker {
  public:
    virtual ~FrameMaker() = default;
    virtual MonitoredFrame Next() = 0;
};

class MonitorTraffic {
  public:
    MonitorTraffic();
    ~MonitorTraffic();
    MonitorTraffic(const MonitorTraffic&) = delete;
    MonitorTraffic& operator=(const MonitorTraffic&) = delete;

    // Time stamps and generators run on this clock (nullptr: the steady
    // clock); time stamps count from the moment it is set.
    void SetClock(platform::Clock* clock);

    void Queue(int slot, int channel, MonitoredFrame frame);
    // Sent exactly as given, whatever the module's version (tests of odd
    // payloads: oversized, malformed).
    void QueueRaw(int slot, int channel, std::vector<uint8_t> payload);
    void QueueEndMark(int slot, int channel);
    void AddGenerator(const TrafficSpec& spec);
    // Frame k of maker is due k / rate seconds after the channel's first
    // monitor request (and again after a pause or an end mark).
    void AddGenerator(int slot, int channel, double ratePerSecond,
                      std::unique_ptr<FrameMaker> maker);
    // The end mark after every n frames handed out on the channel; 0 never.
    void SetEndAfter(int slot, int channel, int n);
    void Apply(const TrafficOptions& options);

    // Frames (and end marks) waiting, the one being handed out included.
    size_t Pending(int slot, int channel) const;
    // Frames handed out completely, and frames lost to a full queue.
    int Delivered(int slot, int channel) const;
    int Dropped(int slot, int channel) const;

    // The reply to a monitor request (IsMonitorRequest).
    Response Answer(PlcSimulator& plc, const Request& request);

  private:
    struct Channel;
    Channel& At(int slot, int channel);
    const Channel* Find(int slot, int channel) const;
    int64_t Now();
    void RunGenerators(Channel& ch, int64_t now);

    platform::Clock* clock_ = nullptr;
    std::unique_ptr<platform::SteadyClock> steady_;
    int64_t originMs_ = 0;
    std::map<std::pair<int, int>, std::unique_ptr<Channel>> channels_;
};

bool IsMonitorRequest(std::string_view text);

// Puts the monitor request on the simulator's "z4", before the block reads.
void RegisterMonitorRequests(PlcSimulator& plc);

}  // namespace velk::sim
