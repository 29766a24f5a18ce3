#pragma once

// The JSON form of a frame document (see "velk-frame JSON" in README.md).

#include <cstdint>
#include <string>
#include <vector>

#include "document/frame_document.h"
#include "document/json.h"
#include "platform/shell.h"

namespace velk {

// Every field of the basic parameters and of each defined frame.
Json ExportDocument(const Image& image, int32_t portIndex);

struct ImportResult {
    bool ok = false;
    bool shownMessage = false;  // a check refused and showed its message box
    std::string error;          // what was wrong, for the command's own line
};

// Builds image from doc (starting from a new document), running every
// frame through the BCC dialog's OK checks (when its tail has [BCC]) and
// the segment editor's OK checks, with their messages on shell.
ImportResult ImportDocument(const Json& doc, Image& image, int32_t& portIndex,
                            platform::Shell& shell);

// Lines naming every field that differs, by frame and name.
std::vector<std::string> DiffDocuments(const Json& a, const Json& b, const std::string& nameA,
                                       const std::string& nameB);

}  // namespace velk
