#pragma once

// What an operation on the link came to, besides the messages it showed:
// callers (velk-frame's exit status above all) decide from this, never from
// a text.

#include "link/link_result.h"

namespace velk {

enum class OutcomeStatus { Success, Failure, Cancelled };

struct Outcome {
    OutcomeStatus status = OutcomeStatus::Success;
    // The failed exchange's result; Success for a failure found without one
    // (no port, a refused version gate, a malformed block, a missing file).
    LinkResult result = LinkResult::Success;

    static Outcome Done() { return {}; }
    static Outcome Failed(LinkResult r = LinkResult::Success) {
        return {OutcomeStatus::Failure, r};
    }
    static Outcome Cancelled() { return {OutcomeStatus::Cancelled, LinkResult::Success}; }

    bool Succeeded() const { return status == OutcomeStatus::Success; }
    bool WasCancelled() const { return status == OutcomeStatus::Cancelled; }
    // As the bool results it replaces: true exactly on success.
    operator bool() const { return Succeeded(); }

    bool operator==(const Outcome&) const = default;
};

}  // namespace velk
