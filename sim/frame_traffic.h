#pragma once

// Monitored traffic made from a frame file: the frames a user defined, as
// the module would put them on the line.
//
// --traffic-frames SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random][,mode=M]
//   Every defined Send or Receive frame of the file, laid out as the monitor's
//   matcher lays it out: header, constants and tail as defined; arrays of
//   random bytes of their size, a Convert array as two hex characters a byte;
//   the BCC item a random value of its data type's width (two hex characters
//   for ASCII, one byte for Hex). Send frames are transmitted, Receive frames
//   received; taken in document order (turn, the default) or at random
//   (seeded). rate 0 makes no frames of its own: the file then only names the
//   frames of --traffic-file lines "SLOT CHANNEL frame N".
// --traffic-frames SLOT:CHANNEL:[KEY=VALUE,...]file=PATH
//   The same; file=PATH, the last key, takes the rest of the text, so any
//   file name can be given (x,rate=5.frm).

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/frame_document.h"
#include "frames/frame_matcher.h"
#include "sim/traffic_model.h"

namespace velk::sim {

inline constexpr double kDefaultFrameRate = 10;

struct FrameTrafficSpec {
    enum class Order { Turn, Random };
    int slot = 0;
    int channel = 232;
    std::string path;
    double ratePerSecond = kDefaultFrameRate;  // 0: frames for the traffic file only
    uint32_t seed = 1;
    Order order = Order::Turn;
    uint16_t mode = 3;
    // The file as the editor opens it, read when the option is parsed.
    std::shared_ptr<const Image> document;
    // The frames the traffic takes (defined, Send or Receive, at least a byte).
    std::vector<int> frames;
    size_t longest = 0;  // bytes of the longest of them
};

// Parses the option's text: slot, channel, path and keys, reading nothing.
bool ParseFrameTrafficText(const std::string& text, FrameTrafficSpec& spec, std::string& error);
// Parses the option and reads its file; error says what is wrong.
bool ParseFrameTrafficSpec(const std::string& text, FrameTrafficSpec& spec, std::string& error);

// Frame n of the document (0..63, as the frame list numbers it) as the module
// sends or receives it, arrays and BCC filled from random. nullopt when the
// frame is not one the traffic takes.
std::optional<MonitoredFrame> MakeDocumentFrame(const Image& document, int n, uint16_t mode,
                                                std::mt19937& random);
// The same from the document's layouts, made once for many frames.
std::optional<MonitoredFrame> MakeDocumentFrame(const FrameLayouts& layouts, int n, uint16_t mode,
                                                std::mt19937& random);

// The generator of one --traffic-frames option: its frames in turn or at random.
std::unique_ptr<FrameMaker> MakeFrameTraffic(const FrameTrafficSpec& spec);

}  // namespace velk::sim
