#include "online/connect_sequence.h"

#include <string>

#include "link/transaction.h"

namespace velk {

ConnectOutcome ConnectSequence(LinkSession& link, platform::WindowRef owner,
                               std::unique_ptr<CCommPort> port,
                               const std::optional<PortSettings>& settings, int cpuMode,
                               const std::function<bool(int& cpuMode)>& confirmCpu) {
    link.port.SetCurrentPort(std::move(port));
    CCommPort* current = link.port.GetCurrentPort();
    if (current && settings)
        current->ConfigurePort(*settings);
    if (!current || link.OpenPort() == 0) {
        link.shell.Message(owner, "Failed to open port.", std::string("Communication Error"),
                           platform::Icon::Warning);
        return {Outcome::Failed(), ConnectStep::OpenPort};
    }

    if (cpuMode != 0) {
        if (confirmCpu && !confirmCpu(cpuMode)) {
            current->ClosePort();
            return {Outcome::Cancelled(), ConnectStep::SelectCpu};
        }
        if (!SelectCpu(link, owner, cpuMode)) {
            current->ClosePort();
            return {Outcome::Failed(), ConnectStep::SelectCpu};
        }
    }

    const LinkResult r = ConnectPlc(link, owner);
    if (r != LinkResult::Success) {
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
    link.onNoAnswer = nullptr;
    const auto end = [&](ConnectOutcome outcome) {
        if (!outcome.outcome)
            current->ClosePort();
        link.onNoAnswer = std::move(onNoAnswer);
        return outcome;
    };
    if (link.OpenPort() == 0)
        return end({Outcome::Failed(), ConnectStep::OpenPort});
    if (cpuMode != 0) {
        // SelectCpu would show the refusal.
        const LinkResult r = Exchange(link, owner, cpuMode == kCpuB ? "v1" : "v0");
        const PacketBuffer& reply = link.linkBuffer;
        if (!(reply.GetLength() >= 2 && reply[0] == kAck && reply[1] == 'v'))
            return end({Outcome::Failed(r), ConnectStep::SelectCpu});
    }
    const LinkResult r = ConnectPlc(link, owner);
    if (r != LinkResult::Success)
        return end({Outcome::Failed(r), ConnectStep::ConnectPlc});
    return end({Outcome::Done(), ConnectStep::Connected});
}

DisconnectOutcome DisconnectSequence(LinkSession& link, platform::WindowRef owner,
                                     DisconnectSkip skip) {
    DisconnectOutcome result;
    if (link.lineLost || (link.lastReplyMissing && skip == DisconnectSkip::WhenSilent)) {
        link.shell.Trace(link.lineLost ? "disconnect skipped: the line hung up\n"
                                       : "disconnect skipped: the PLC did not answer the last request\n");
        result = {Outcome::Failed(LinkResult::NoResponse), true};
    } else {
        result.outcome = DisconnectPlc(link, owner) ? Outcome::Done() : Outcome::Failed();
    }
    if (CCommPort* port = link.port.GetCurrentPort())
        port->ClosePort();
    return result;
}

void ShowDisconnectTerminated(LinkSession& link, platform::WindowRef owner) {
    link.shell.Message(owner, "Connection between PC and PLC is terminated.",
                       std::string("Terminated"), platform::Icon::Warning);
}

}  // namespace velk
