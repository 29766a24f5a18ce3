#pragma once

// Frames a test rig waits for: names of a document's frames that must be
// seen in the order given (other rows may come between them).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/frame_document.h"
#include "frames/frame_matcher.h"

namespace velk {

class FrameExpectation {
  public:
    // names as typed (UTF-8); the document's names are Latin-1 bytes.
    FrameExpectation(const Image& document, std::vector<std::string> names);

    // The first name no defined frame of the document has.
    std::optional<std::string> UnknownName() const;

    // A row and the frames it matched: true when it was the next one waited
    // for (a row matching several frames is each of them).
    bool See(const FrameMatchResult& result);

    bool Done() const { return next_ >= names_.size(); }
    size_t Seen() const { return next_; }
    size_t Expected() const { return names_.size(); }
    // The first name not seen yet; empty when Done().
    std::string NextName() const { return Done() ? std::string() : names_[next_]; }

  private:
    bool FrameIs(int frame, const std::string& name) const;

    std::vector<std::string> names_;
    std::vector<std::pair<int, std::string>> frames_;  // defined frames' numbers and names
    size_t next_ = 0;
};

}  // namespace velk
