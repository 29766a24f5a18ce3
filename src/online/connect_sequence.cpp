/*
 * Runs the steps that open, reopen and end a connection to the PLC over the session's current
 * port. Connecting goes in a fixed order: open the port, select the CPU if cpuMode is not 0, then
 * connect; the first step that fails ends the sequence, and the result names that step. A failure
 * after opening closes the port again. ConnectSequence() shows messages for its failures, while
 * ReconnectSequence() leaves reporting to its caller.
 */
#include "online/connect_sequence.h"

#include <string>

#include "link/transaction.h"
#include "online/link_messages.h"

namespace velk {

ConnectOutcome ConnectSequence(LinkSession& link, platform::WindowRef owner,
                               std::unique_ptr<CCommPort> port,
                               const std::optional<PortSettings>& settings, int cpuMode,
                               const std::function<bool(int& cpuMode)>& confirmCpu) {
    link.port.SetCurrentPort(std::move(port));
    // Ownership has just moved to link.port, so the port is used through this plain pointer from
    // here on.
    CCommPort* current = link.port.GetCurrentPort();
    if (current && settings)
        current->ConfigurePort(*settings);
    if (!current || link.OpenPort() == 0) {
        link.shell.Message(owner, "Failed to open port.", std::string("Communication Error"),
                           platform::Icon::Warning);
        return {Outcome::Failed(), ConnectStep::OpenPort};
    }

    if (cpuMode != 0) {
        // confirmCpu gets cpuMode by reference and may change it; SelectCpu() then uses the new
        // value. An empty function skips the question, and a refusal closes the port without a
        // message.
        if (confirmCpu && !confirmCpu(cpuMode)) {
            current->ClosePort();
            return {Outcome::Cancelled(), ConnectStep::SelectCpu};
        }
        const Outcome selected = SelectCpu(link, owner, cpuMode);
        if (!selected) {
            ShowNakReason(link, owner, selected.reply);
            current->ClosePort();
            return {selected, ConnectStep::SelectCpu};
        }
    }

    const LinkResult r = ConnectPlc(link, owner);
    if (r != LinkResult::Success) {
        // Closed first, so the port is already shut when the result is shown.
        current->ClosePort();
        ShowLinkResult(link, r, owner);
        return {Outcome::Failed(r), ConnectStep::ConnectPlc};
    }
    return {Outcome::Done(), ConnectStep::Connected};
}

ConnectOutcome ReconnectSequence(LinkSession& link, platform::WindowRef owner, int cpuMode) {
    CCommPort* current = link.port.GetCurrentPort();
    if (!current)
        return {Outcome::Failed(), ConnectStep::OpenPort};
    current->ClosePort();
    // The no-answer notice belongs to the connection that was lost; the tries
    // are the caller's to report.
    std::function<void(platform::WindowRef)> onNoAnswer = std::move(link.onNoAnswer);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly.
    link.onNoAnswer = nullptr;
    // Every return from here on must go through end(), or the session would lose its no-answer
    // handler. It also closes the port when the outcome is a failure.
    const auto end = [&](ConnectOutcome outcome) {
        if (!outcome.outcome)
            current->ClosePort();
        link.onNoAnswer = std::move(onNoAnswer);
        return outcome;
    };
    if (link.OpenPort() == 0)
        return end({Outcome::Failed(), ConnectStep::OpenPort});
    if (cpuMode != 0) {
        const Outcome selected = SelectCpu(link, owner, cpuMode);
        if (!selected)
            return end({selected, ConnectStep::SelectCpu});
    }
    const LinkResult r = ConnectPlc(link, owner);
    if (r != LinkResult::Success)
        return end({Outcome::Failed(r), ConnectStep::ConnectPlc});
    return end({Outcome::Done(), ConnectStep::Connected});
}

DisconnectOutcome DisconnectSequence(LinkSession& link, platform::WindowRef owner,
                                     DisconnectSkip skip) {
    DisconnectOutcome result;
    // A lost line skips the request whatever the caller chose; a missing last reply does so only
    // with WhenSilent.
    if (link.lineLost || (link.lastReplyMissing && skip == DisconnectSkip::WhenSilent)) {
        link.host.Trace(link.lineLost
                            ? "disconnect skipped: the line hung up\n"
                            : "disconnect skipped: the PLC did not answer the last request\n");
        result = {Outcome::Failed(LinkResult::NoResponse), true};
    } else {
        result.outcome = DisconnectPlc(link, owner);
    }
    // The port is closed in either case, whether the request was skipped, failed or succeeded.
    if (CCommPort* port = link.port.GetCurrentPort())
        port->ClosePort();
    return result;
}

}  // namespace velk
