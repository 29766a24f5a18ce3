#pragma once

// The one way a link to the PLC is opened and closed, for the editor's
// Connect and Disconnect and velk-frame alike: open the port, select the CPU
// of a redundant PLC, connect, and close the port again when any of it
// fails; the disconnect request, then the port closed.

#include <functional>
#include <memory>
#include <optional>

#include "link/link_session.h"
#include "link/outcome.h"
#include "online/link_messages.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

// The step a connect sequence ended at.
enum class ConnectStep { OpenPort, SelectCpu, ConnectPlc, Connected };

struct ConnectOutcome {
    Outcome outcome;
    ConnectStep step = ConnectStep::OpenPort;
};

// Makes port the current port (configured with settings when given) and
// opens it through the session; "Failed to open port." when there is none or
// it does not open. With cpuMode 1 or 2, confirmCpu is asked first (false:
// Cancelled; it may change the mode, as the "SEL_CPU" dialog does) and the
// CPU it leaves is selected; then PLC type and Connect. Every failure after
// the open closes the port, which stays the current one. Its messages come in
// the middle of the sequence (before the port closes), so it shows them
// itself (online/link_messages); the caller reports success.
ConnectOutcome ConnectSequence(LinkSession& link, platform::WindowRef owner,
                               std::unique_ptr<CCommPort> port,
                               const std::optional<PortSettings>& settings, int cpuMode,
                               const std::function<bool(int& cpuMode)>& confirmCpu);

// After a lost line: the sequence again on the current port, closed first
// and opened anew (a restarted device server or simulator may stand behind
// the same name), the CPU selected without asking, then PLC type and
// Connect. It shows nothing and calls no onNoAnswer: a monitor that tries
// every second must not fill the screen with the same failure. Every failure
// leaves the port closed.
ConnectOutcome ReconnectSequence(LinkSession& link, platform::WindowRef owner, int cpuMode);

struct DisconnectOutcome {
    // Done when the PLC acknowledged the disconnect request.
    Outcome outcome;
    // The last exchange had got no answer, so no request was sent.
    bool requestSkipped = false;
};

// When the disconnect request is left out.
enum class DisconnectSkip {
    // Only when the line hung up: after a time-out the PLC may well be there
    // (the editor's Disconnect).
    WhenLineLost,
    // Also when the last exchange got no answer: the request would only wait
    // out its time as well (velk-frame's end after a failed command).
    WhenSilent,
};

// Sends the disconnect request and closes the current port, which stays the
// current one. A skipped request (see DisconnectSkip) is a failure with
// NoResponse. Shows nothing: its message follows the menu change the caller
// makes after it, so the caller reports the outcome
// (ShowDisconnectTerminated for a failure).
DisconnectOutcome DisconnectSequence(LinkSession& link, platform::WindowRef owner,
                                     DisconnectSkip skip = DisconnectSkip::WhenSilent);

}  // namespace velk
