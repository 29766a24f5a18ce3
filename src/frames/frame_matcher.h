#pragma once

// Which frame of a document a monitored frame is.
//
// A frame of the document is laid out as the module puts it on the line:
//   header   its bytes up to the EndMarker, exactly;
//   segments in order, skipping None:
//            ConstAscii / ConstHex: their size bytes, exactly;
//            ArrayNone: size bytes of any value;
//            ArrayConvert: twice size bytes of any value. A Convert array
//            travels as text, two characters a data byte; the segment
//            editor's frame length counts it twice for the same reason.
//            Array contents are data, so only their length is checked;
//   tail     its bytes up to the EndMarker, exactly, where the BCC item
//            stands for the check the module computes: two characters when
//            the frame's BCC data type is ASCII (1), one byte otherwise
//            (the BCC dialog shows anything but 1 as "Hex").
// A monitored frame matches a defined frame when it has exactly that many
// bytes and every exact byte agrees. With a direction given, only frames of
// that direction (Send for transmitted, Receive for received) are tried.
// Frames are named as the frame list shows them: "3 POLL" is list line 3,
// record 3.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/frame_document.h"

namespace velk {

enum class MatchDirection { Any, Transmitted, Received };

struct FrameMiss {
    int frame = -1;        // 0..63; -1 when the document defines no frame to try
    int matchedBytes = 0;  // how far the monitored bytes agreed
    std::string where;     // "header byte 2 is 0x31, frame 2 expects 0x30"
};

struct FrameMatchResult {
    std::vector<int> frames;  // every frame that matches, in document order
    FrameMiss nearestMiss;    // when none does: the one that agreed longest

    bool Matched() const { return !frames.empty(); }
};

FrameMatchResult MatchFrame(const Image& document, const uint8_t* bytes, int32_t count,
                            MatchDirection direction = MatchDirection::Any);

// The byte layouts of a document's defined frames, made once, for matching
// many records against one document (a list that matches each row it paints).
class FrameLayouts {
  public:
    struct Byte {
        uint8_t value = 0;
        bool any = false;
        // Of any value, but text: two characters a data byte (a Convert
        // array, an ASCII BCC).
        bool text = false;
        std::string_view part;  // "header", "segment 2", "tail", "tail BCC"
        int position = 0;       // 1-based within the part
    };
    struct Layout {
        int frame = 0;
        uint16_t direction = 0;
        std::vector<Byte> bytes;
    };

    explicit FrameLayouts(const Image& document);

    // The document the layouts were made of (a copy: names and labels).
    const Image& Document() const { return document_; }
    // True when the document defines at least one frame.
    bool HasFrames() const { return !layouts_.empty(); }

    // The defined frames' layouts, in document order.
    const std::vector<Layout>& Layouts() const { return layouts_; }

    FrameMatchResult Match(const uint8_t* bytes, int32_t count,
                           MatchDirection direction = MatchDirection::Any) const;

  private:
    Image document_;
    std::vector<Layout> layouts_;
};

// The frame list's line: "2 POLL" for frame index 2 named POLL.
std::string FrameLabel(const Image& document, int frame);
// The monitor's Frame column: the matching frames' labels, comma-separated;
// empty when none matches.
std::string FrameColumnText(const Image& document, const FrameMatchResult& result);
// The detail pane's line: "frame 2 POLL", "frames 2 POLL, 4 ASK", or
// "no frame: " and where the nearest miss failed.
std::string FrameMatchDetail(const Image& document, const FrameMatchResult& result);

}  // namespace velk
