/*
 * Follows a stream of matched rows through a list of expected frame names. The constructor copies
 * the numbers and names of the document's defined frames, so the checks afterwards no longer need
 * the document; See then moves next_ through names_.
 */
#include "monitor/frame_expectation.h"

#include <algorithm>

#include "document/frame_record.h"
#include "document/notation.h"

namespace velk {

FrameExpectation::FrameExpectation(const Image& document, std::vector<std::string> names)
    : names_(std::move(names)) {
    for (int n = 0; n < kFrameCount; ++n) {
        const FrameRecord r = FrameRecord::From(document, n);
        if (r.IsDefined())
            frames_.emplace_back(n, Latin1ToUtf8(r.Name()));
    }
}

std::optional<std::string> FrameExpectation::UnknownName() const {
    for (const std::string& name : names_)
        if (std::none_of(frames_.begin(), frames_.end(),
                         [&](const auto& f) { return f.second == name; }))
            return name;
    return std::nullopt;
}

bool FrameExpectation::FrameIs(int frame, const std::string& name) const {
    return std::any_of(frames_.begin(), frames_.end(),
                       [&](const auto& f) { return f.first == frame && f.second == name; });
}

bool FrameExpectation::See(const FrameMatchResult& result) {
    if (Done())
        return false;
    const std::string& name = names_[next_];
    // Names need not be unique in the document: any matched frame that carries the name will do.
    if (std::none_of(result.frames.begin(), result.frames.end(),
                     [&](int frame) { return FrameIs(frame, name); }))
        return false;
    // One row moves on by one name at most, so a name listed twice needs two rows.
    ++next_;
    return true;
}

}  // namespace velk
