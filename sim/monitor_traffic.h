#pragma once

// What the simulator's command line says about monitored traffic: random
// frames (--traffic), frames of a frame file (--traffic-frames,
// sim/frame_traffic.h) and frames listed in a file (--traffic-file). The
// traffic itself, the queues the monitor request empties, is
// sim/traffic_model.h.

#include <optional>
#include <string>
#include <vector>

#include "sim/frame_traffic.h"
#include "sim/traffic_model.h"

namespace velk::sim {

// --traffic SLOT:CHANNEL:rate=R/s,size=A..B[,mode=M][,end-after=N][,seed=S]
// Random frames of A..B bytes, R a second, alternating direction
// (transmitted first), from the channel's first monitor request on.
struct TrafficSpec {
    int slot = 0;
    int channel = 232;
    double ratePerSecond = 50;
    int minSize = 8;
    int maxSize = 64;
    uint16_t mode = 3;
    int endAfter = 0;  // the end mark after every N frames handed out; 0 never
    uint32_t seed = 1;
};
// "SLOT:CHANNEL:REST" of --traffic and --traffic-frames (option names them
// in errors); usage is the error when a part is missing.
bool ParseTrafficTarget(const std::string& text, const std::string& option,
                        const std::string& usage, int& slot, int& channel, std::string& rest,
                        std::string& error);

// rate=N/s (or N): above 0, or with zeroAllowed from 0, at most 10000.
bool ParseTrafficRate(const std::string& value, bool zeroAllowed, double& rate, std::string& error);

bool ParseTrafficSpec(const std::string& text, TrafficSpec& spec, std::string& error);

// One entry of a --traffic-file: a frame or the end mark for a channel.
struct TrafficFileEntry {
    int slot = 0;
    int channel = 232;
    bool endMark = false;
    MonitoredFrame frame;
    // "frame N": frame N of the channel's --traffic-frames file, made when
    // every option is read (ResolveFrameLines); -1 for the other lines.
    int frameNumber = -1;
    std::string where;  // "FILE:LINE", for the messages about it
};
// Lines "SLOT CHANNEL tx|rx MODE HEX..." (numbers decimal; hex bytes,
// spaces allowed),
// "SLOT CHANNEL frame N" or "SLOT CHANNEL end"; '#' starts a comment.
bool ParseTrafficLine(const std::string& line, std::optional<TrafficFileEntry>& entry,
                      std::string& error);
bool ReadTrafficFile(const std::string& path, std::vector<TrafficFileEntry>& entries,
                     std::string& error);

// The simulator's command-line traffic.
struct TrafficOptions {
    std::vector<TrafficSpec> generators;
    std::vector<FrameTrafficSpec> frameFiles;  // --traffic-frames, one a channel
    std::vector<TrafficFileEntry> entries;     // from --traffic-file, in order
};
// --traffic VALUE, --traffic-frames VALUE or --traffic-file VALUE.
bool AddTrafficOption(const std::string& option, const std::string& value, TrafficOptions& options,
                      std::string& error);
// Makes the frames of the "frame N" lines from the channels' --traffic-frames
// files; false when a line names a channel without one or a frame it does not
// take.
bool ResolveFrameLines(TrafficOptions& options, std::string& error);

}  // namespace velk::sim
