#pragma once

// Findings about a frame document before it meets a module: what the
// editor's checks let through (or what a file made elsewhere holds) that
// cannot work on the line. Each finding names one frame, as the frame list
// numbers it ("frame 3 POLL: ..."):
//   - a block check range naming a header byte or tail item the frame does
//     not have, the BCC item itself, a letter other than H and T, or a range
//     that starts after it ends (quoted as stored: H[9]~T[0]);
//   - the Default rule's stored range not the one its dialog fixes;
//   - a tail with [BCC] and no rule or data type set, a rule that takes a
//     mask without one, [BCC] twice, or a rule set with no [BCC] in the tail;
//   - two frames of one direction that no byte string tells apart: their
//     layouts (the matcher's) are equal, or one accepts every byte string the
//     other accepts;
//   - a frame longer on the line than a monitor record carries, an array or
//     constant of no byte, a hex constant past its field or holding 00, a
//     segment type no frame stores, a segment used after an unused one, a
//     header of 8 bytes, a frame of no byte or without a fixed byte;
//   - no direction, an immediate response the save refuses or that a Send
//     frame keeps hidden, a name two frames share;
//   - and, for a record the editor did not make, what its segment editor's
//     OK refuses in it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/frame_document.h"

namespace velk {

struct LintFinding {
    int frame = 0;     // 0..63; kLintFile for the file as a whole
    std::string text;  // what is wrong, UTF-8
};

inline constexpr int kLintFile = -1;

// The finding about a frame file of fileSize bytes that is not a whole
// frame file, which reading fills up with defaults or cuts: "the file holds
// 300 bytes; a frame file holds 24100: the rest reads as defaults". None
// for a file of exactly 24100 bytes. It stands first, before the frames'.
std::optional<LintFinding> LintFileSize(uint64_t fileSize);

// Every finding, in frame order (a frame's own first, then those that name
// another frame).
std::vector<LintFinding> LintDocument(const Image& document);

// "frame 3 POLL: text" ("frame 4: text" for a frame without a name); the
// file's own finding is its text alone.
std::string LintLine(const Image& document, const LintFinding& finding);

// "frame 3 POLL", as the frame list shows frame 3.
std::string LintFrameName(const Image& document, int frame);

}  // namespace velk
