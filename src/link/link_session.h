#pragma once

// What every exchange with the PLC works on: the clock it waits on, the
// application's transfer callbacks and traces, the one current port, the one
// LinkBuffer and the block engines' state. The application owns one; a test
// or velk-frame may make their own.
//
// The link shows nothing: its results are values, and the layers above turn
// them into messages. The session carries the application's Shell for those
// layers only; here it is an incomplete type, so nothing in link/ can use it.

#include <cstdint>
#include <functional>

#include "link/link_result.h"
#include "link/packet_buffer.h"
#include "platform/clock.h"
#include "platform/transfer_host.h"
#include "port/comm_port.h"

namespace velk::platform {
class Shell;
}

namespace velk {

// Data bytes per block after a port open.
inline constexpr int32_t kOpenLinkBlockSize = 60;

struct LinkSession {
    // s is a platform::Shell, complete where the session is made.
    template <class AppShell>
    LinkSession(AppShell& s, platform::Clock& c) : shell(s), host(s), clock(c) {}
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Opens the current port. Every open, whether or not it succeeds, sets
    // the block size back to kOpenLinkBlockSize. 0 without a current port.
    int32_t OpenPort();

    platform::Shell& shell;
    platform::TransferHost& host;
    platform::Clock& clock;
    CurrentPortSlot port;
    PacketBuffer linkBuffer{kLinkBufferCapacity};
    int32_t linkBlockSize = kOpenLinkBlockSize;
    bool transferRunning = false;
    // Requests whose reply nobody waited for (a block transfer's cancel form):
    // the next request first takes those replies off the line.
    int32_t unawaitedReplies = 0;
    // The last exchange waited out its time without a reply. The reply may
    // still come, so the next request first looks for it (otherwise it spends
    // no call on that); and the peer is silent, so a closing request would
    // only wait out its time as well.
    bool lastReplyMissing = false;
    // The port reported a hang-up: nothing more can be exchanged until the
    // next open.
    bool lineLost = false;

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
