#pragma once

// What an operation on the link came to: callers (velk-frame's exit status
// above all) decide from this, never from a text, and the layers above the
// link make the message of a failure from it.

#include <cstdint>

#include "link/link_result.h"

namespace velk {

enum class OutcomeStatus { Success, Failure, Cancelled };

// What a failure was, beside the failed exchange's LinkResult.
enum class LinkFault : uint8_t {
    None,             // success, or a failure its result says all of
    Refused,          // the peer answered, but not as asked: see the reply
    BlockInvalid,     // a block reply broke the block rules
    ImageOverflow,    // received data would pass the frame image
    NoMemory,         // no buffer for the received image
    TransferRunning,  // another transfer holds the link
    NothingToMove,    // no data to send, or an area that cannot be read
};

// What was being done when it failed.
enum class LinkStep : uint8_t {
    None,
    SelectCpu,
    Disconnect,
    ModuleVersion,
    SendBlocks,
    ReceiveBlocks,
};

// A reply the peer gave in place of the positive one asked for.
struct RefusalReply {
    bool nak = false;        // it began with NAK
    uint8_t code = 0;        // the NAK's error code (HexToByte of bytes 1, 2)
    bool eotAtFive = false;  // byte 5 is EOT: a whole NAK reply

    bool operator==(const RefusalReply&) const = default;
};

struct Outcome {
    OutcomeStatus status = OutcomeStatus::Success;
    // The failed exchange's result; Success for a failure found without one
    // (no port, a refused version gate, a malformed block, a missing file).
    LinkResult result = LinkResult::Success;
    LinkFault fault = LinkFault::None;
    RefusalReply reply;  // with LinkFault::Refused
    LinkStep step = LinkStep::None;

    static Outcome Done() { return {}; }
    static Outcome Failed(LinkResult r = LinkResult::Success) { return Failed(LinkFault::None, r); }
    static Outcome Failed(LinkFault fault, LinkResult r = LinkResult::Success) {
        Outcome o;
        o.status = OutcomeStatus::Failure;
        o.result = r;
        o.fault = fault;
        return o;
    }
    static Outcome Cancelled() {
        Outcome o;
        o.status = OutcomeStatus::Cancelled;
        return o;
    }

    Outcome& During(LinkStep s) {
        step = s;
        return *this;
    }

    bool Succeeded() const { return status == OutcomeStatus::Success; }
    bool WasCancelled() const { return status == OutcomeStatus::Cancelled; }
    // True exactly on success; explicit, so that an outcome is never taken
    // for a count or passed on as a plain bool by mistake.
    explicit operator bool() const { return Succeeded(); }

    // The same end: status, result and fault (what was being done and the
    // refusing reply's bytes only say more about it).
    bool operator==(const Outcome& o) const {
        return status == o.status && result == o.result && fault == o.fault;
    }
};

}  // namespace velk
