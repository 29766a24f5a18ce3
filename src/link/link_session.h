#pragma once

// What every exchange with the PLC works on: the shell and clock it reports
// and waits through, the one current port, the one LinkBuffer and the block
// engines' state. The application owns one; a test or velk-frame may make
// their own.

#include <cstdint>
#include <functional>

#include "link/link_result.h"
#include "link/packet_buffer.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

// Data bytes per block after a port open.
inline constexpr int32_t kOpenLinkBlockSize = 60;

struct LinkSession {
    LinkSession(platform::Shell& s, platform::Clock& c) : shell(s), clock(c) {}
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Opens the current port. Every open, whether or not it succeeds, sets
    // the block size back to kOpenLinkBlockSize. 0 without a current port.
    int32_t OpenPort();

    platform::Shell& shell;
    platform::Clock& clock;
    CurrentPortSlot port;
    PacketBuffer linkBuffer{kLinkBufferCapacity};
    int32_t linkBlockSize = kOpenLinkBlockSize;
    bool transferRunning = false;
    // Requests whose reply nobody waited for (a block transfer's cancel form):
    // the next request first takes those replies off the line.
    int32_t unawaitedReplies = 0;
    // The last exchange ended without its reply, which may still come: the
    // next request first looks for it (otherwise it spends no call on that).
    bool lateReplyPossible = false;
    // The last exchange waited out its time without a reply: the peer is
    // silent, and a closing request would only wait out its time as well.
    bool lastReplyMissing = false;

    // What the application does when a peer does not answer (or answers
    // neither ACK nor NAK); owner is the window the exchange ran for. The
    // editor re-enables its Port command there.
    std::function<void(platform::WindowRef owner)> onNoAnswer;

    void NoAnswer(platform::WindowRef owner) {
        if (onNoAnswer)
            onNoAnswer(owner);
    }
};

}  // namespace velk
