#include "online/link_messages.h"

#include "codec/module_format.h"
#include "link/block_transfer.h"
#include "res/control_ids.h"
#include "res/string_table.h"

namespace velk {

// The engines write the progress window's controls by the template's ids.
static_assert(kProgressStatusId == progress_id::kStatus);
static_assert(kProgressRateId == progress_id::kRate);

namespace {

constexpr platform::Icon kInfo = platform::Icon::Information;

int LinkResultTextId(LinkResult result) {
    switch (result) {
        case LinkResult::Success:
            return 0;
        case LinkResult::NoResponse:
            return res::str::kNoResponse;
        case LinkResult::BadChecksum:
            return res::str::kBccInvalid;
        case LinkResult::NoEot:
            return res::str::kNoEot;
        case LinkResult::NakReceived:
            return res::str::kNakOccurred;
        case LinkResult::WrongCommand:
            return res::str::kCodeIncorrect;
        case LinkResult::LibraryWriteFailed:
            return res::str::kWriteLibraryFailed;
        case LinkResult::UnknownResponse:
            return res::str::kUnknownResponse;
        case LinkResult::UnsupportedPlc:
            return res::str::kUnsupportedPlc;
    }
    return 0;
}

void ShowCommunicationError(LinkSession& link, platform::WindowRef owner, const char* text) {
    link.shell.Message(owner, text, res::LoadString(res::str::kCommunicationError), kInfo);
}

}  // namespace

std::optional<LinkMessage> LinkResultMessage(LinkResult result) {
    const int id = LinkResultTextId(result);
    if (id == 0)
        return std::nullopt;
    return LinkMessage{res::LoadString(id), res::LoadString(res::str::kCommunicationError)};
}

LinkMessage NakReasonMessage(const RefusalReply& reply) {
    if (!reply.nak)
        return {"Unknown Response !!", "Response Error"};
    const char* text = nullptr;
    switch (reply.code) {
        case 0x01:
            text = "Error Message 0x01 occured ";
            break;
        case 0x02:
            text = "Error Message 0x02 occured ";
            break;
        case 0x03:
            text = "Error Message 0x03 occured ";
            break;
        case 0x49:
            text = "Velk is not in flash mode!";
            break;
        case 0x4A:
            text = "No Response!";
            break;
        case 0x4B:
            text = "Velk is not in online mode!";
            break;
        case 0xDC:
            text = "Invalid Slot Number!";
            break;
        default:
            text = reply.eotAtFive ? "NAK occured !!" : "EOT : No response !!";
    }
    return {text, "Response NAK"};
}

void ShowLinkResult(LinkSession& link, LinkResult result, platform::WindowRef owner) {
    if (const std::optional<LinkMessage> m = LinkResultMessage(result))
        link.shell.Message(owner, m->text, m->caption, kInfo);
}

void ShowNakReason(LinkSession& link, platform::WindowRef owner, const RefusalReply& reply) {
    const LinkMessage m = NakReasonMessage(reply);
    link.shell.Message(owner, m.text, m.caption, kInfo);
}

void ShowTransferFailure(LinkSession& link, platform::WindowRef owner, const Outcome& outcome) {
    if (outcome.Succeeded() || outcome.WasCancelled())
        return;
    switch (outcome.fault) {
        case LinkFault::TransferRunning:
            link.shell.Beep();
            return;
        case LinkFault::BlockInvalid:
            ShowCommunicationError(link, owner, link_text::kBlockInvalid);
            return;
        case LinkFault::ImageOverflow:
            ShowCommunicationError(link, owner, link_text::kImageOverflow);
            return;
        case LinkFault::NoMemory:
            link.shell.Message(owner, res::LoadString(res::str::kNoMemory),
                               res::LoadString(res::str::kSystemError), kInfo);
            return;
        case LinkFault::Refused:
            ShowNakReason(link, owner, outcome.reply);
            return;
        case LinkFault::NothingToMove:
            return;
        case LinkFault::None:
            ShowLinkResult(link, outcome.result, owner);
            return;
    }
}

void BeepIfTransferRunning(LinkSession& link, const Outcome& outcome) {
    if (!outcome.Succeeded() && outcome.fault == LinkFault::TransferRunning)
        link.shell.Beep();
}

int QueryModuleVersion(LinkSession& link, platform::WindowRef owner, int slot,
                       VersionReport report) {
    const ModuleVersion v = ReadModuleVersion(link, owner, slot);
    if (v.result != LinkResult::Success && report == VersionReport::Shown) {
        ShowLinkResult(link, v.result, owner);
        return kVersionExchangeFailed;
    }
    return v.major;
}

bool CheckModuleVersion(LinkSession& link, platform::WindowRef owner, int slot, uint16_t feature,
                        VersionReport report, int channel) {
    const int v = QueryModuleVersion(link, owner, slot, report);
    if (v == kVersionExchangeFailed)
        return false;
    const VersionGate gate = GateForVersion(v, feature);
    if (gate == VersionGate::Pass)
        return true;
    int text = res::str::kOsDownloadVersion;
    if (feature == kFeatureTimeSetting)
        text = res::str::kTimesetVersion;
    else if (feature == kFeatureHighBaud)
        text =
            channel == kChannel232 ? res::str::kHighBaudVersion232 : res::str::kHighBaudVersion422;
    link.shell.Message(owner, res::LoadString(text), res::LoadString(res::str::kVersionError),
                       kInfo);
    return gate == VersionGate::PassAfterNotice;
}

void ShowPortError(LinkSession& link, platform::WindowRef owner, PortError error) {
    if (error == PortError::UsbUnavailable)
        link.shell.Message(owner, link_text::kUsbUnavailable,
                           res::LoadString(res::str::kCommunicationError), platform::Icon::Warning);
}

void ShowDisconnectTerminated(LinkSession& link, platform::WindowRef owner) {
    link.shell.Message(owner, link_text::kTerminated, std::string(link_text::kTerminatedCaption),
                       platform::Icon::Warning);
}

}  // namespace velk
