#pragma once

// The JSON form of a frame document (see "velk-frame JSON" in README.md):
// export, import through the editor's checks, and the fields that differ.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/frame_document.h"
#include "document/json.h"
#include "document/refusal.h"

namespace velk {

inline constexpr const char* kJsonFormat = "velk-frame";
inline constexpr int kJsonVersion = 1;

// Every field of the basic parameters and of each defined frame.
Json ExportDocument(const Image& image, int32_t portIndex);

struct ImportResult {
    bool ok = false;
    // What was wrong, as a line naming the frame and key, or for a frame the
    // editor's checks refuse, the frame as the frame list shows it and the
    // refusal: frame 3 "POLL": Input Error:2th Segment: Invalid Constant.
    std::string error;
    std::optional<Refusal> refusal;  // set when the editor's checks refused
    int frame = -1;                  // the refused frame's index (0..63)
};

// Builds image from doc (starting from a new document), running every
// frame through the BCC dialog's OK checks (when its tail has [BCC]) and
// the segment editor's OK checks, in the editor's order.
ImportResult ImportDocument(const Json& doc, Image& image, int32_t& portIndex);

// Lines naming every field that differs, by frame and name.
std::vector<std::string> DiffDocuments(const Json& a, const Json& b, const std::string& nameA,
                                       const std::string& nameB);

}  // namespace velk
