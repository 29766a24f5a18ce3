#pragma once

// The one way a link to the PLC is opened, for the editor's Connect and
// velk-frame alike: open the port, select the CPU of a redundant PLC,
// connect, and close the port again when any of it fails.

#include <functional>
#include <memory>
#include <optional>

#include "link/link_session.h"
#include "link/outcome.h"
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
// Cancelled) and the CPU is selected; then PLC type and Connect. Every
// failure after the open closes the port, which stays the current one. The
// messages are shown through the session's shell; the caller reports success.
ConnectOutcome ConnectSequence(LinkSession& link, platform::WindowRef owner,
                               std::unique_ptr<CCommPort> port,
                               const std::optional<PortSettings>& settings, int cpuMode,
                               const std::function<bool()>& confirmCpu);

}  // namespace velk
