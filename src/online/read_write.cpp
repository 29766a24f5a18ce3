#include "online/read_write.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "link/block_transfer.h"
#include "link/transaction.h"
#include "online/link_control.h"
#include "online/link_messages.h"

namespace velk {

namespace {

void Completed(LinkSession& link, platform::WindowRef owner, const char* caption) {
    link.shell.Message(owner, read_write_text::kCompleted, std::string(caption),
                       platform::Icon::Information);
}

Outcome Receive(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                const LinkTarget& target, bool frames) {
    const int area = AreaForChannel(target.channel, frames);
    const Outcome outcome =
        ReceiveBlocks(link, owner, static_cast<uint16_t>(target.slot), area,
                      [&](const uint8_t* image, int32_t) { StoreReceivedImage(doc, image, area); });
    ShowTransferFailure(link, owner, outcome);
    if (outcome) {
        Completed(link, owner,
                  frames ? read_write_text::kReceiveFrames : read_write_text::kReceiveBasic);
    }
    return outcome;
}

}  // namespace

// For a parameter area the image must hold at least kBasicParamsSize bytes, because the copy has a
// fixed size. It replaces just that range of the working image; any other area is treated as a
// frame image.
void StoreReceivedImage(DocumentState& doc, const uint8_t* image, int area) {
    Image& working = doc.document.working;
    if (IsParameterArea(area)) {
        std::memcpy(working.data() + doc::kBasicParamsOffset, image, doc::kBasicParamsSize);
        return;
    }
    ReadDownloadImage(working, image);
}

Outcome SendBasicParameters(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                            LinkTarget target) {
    const Outcome outcome = SendBlocks(
        link, owner, static_cast<uint16_t>(target.slot), AreaForChannel(target.channel, false),
        doc.document.working.data() + doc::kBasicParamsOffset, doc::kBasicParamsSize);
    ShowTransferFailure(link, owner, outcome);
    if (outcome)
        Completed(link, owner, read_write_text::kTransferBasic);
    return outcome;
}

Outcome SendFrameData(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                      LinkTarget target) {
    if (!BuildDownloadImage(doc, link.shell, owner))
        return Outcome::Failed();

    // A file shorter than its image: send what it holds, never stale bytes.
    const size_t wanted = doc.document.working.U16(doc::kImageLength) + 2u;
    const std::optional<std::vector<uint8_t>> bytes =
        ReadOwnFileBytes(ProgramFolderPath(doc.folders, kDownloadFileName), wanted);
    // An empty file has nothing to send; say so rather than end silently.
    if (!bytes || bytes->empty()) {
        link.shell.Message(owner, read_write_text::kNoDwnFile, std::string("System Error"),
                           platform::Icon::Warning);
        return Outcome::Failed();
    }

    const Outcome outcome = SendBlocks(link, owner, static_cast<uint16_t>(target.slot),
                                       AreaForChannel(target.channel, true), bytes->data(),
                                       static_cast<int32_t>(bytes->size()));
    ShowTransferFailure(link, owner, outcome);
    if (outcome)
        Completed(link, owner, read_write_text::kTransferFrames);
    return outcome;
}

Outcome SendAll(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                LinkTarget target) {
    // Each half shows its own completion message, so a full success shows two. A failed or
    // cancelled first half returns before the download file is built.
    const Outcome basic = SendBasicParameters(link, doc, owner, target);
    if (!basic)
        return basic;
    return SendFrameData(link, doc, owner, target);
}

Outcome ReceiveBasicParameters(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                               LinkTarget target) {
    return Receive(link, doc, owner, target, false);
}

Outcome ReceiveFrameData(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                         LinkTarget target) {
    return Receive(link, doc, owner, target, true);
}

Outcome ReceiveAll(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                   LinkTarget target) {
    // The parameters are already in the working image when the frames are requested, and a failure
    // of the second half does not take them back.
    const Outcome basic = ReceiveBasicParameters(link, doc, owner, target);
    if (!basic)
        return basic;
    return ReceiveFrameData(link, doc, owner, target);
}

namespace {

// The format must take exactly one int, the slot. Every answer other than Ok counts as a refusal.
bool Ask(LinkSession& link, platform::WindowRef owner, const char* format, int slot,
         const char* caption) {
    char text[160];
    // The size limit cuts a text longer than 159 characters instead of writing past the buffer.
    std::snprintf(text, sizeof text, format, slot);
    return link.shell.Message(owner, text, std::string(caption), platform::Icon::Question,
                              platform::Buttons::OkCancel) == platform::Answer::Ok;
}

}  // namespace

// Each option asks before the first exchange, so a declined question leaves both the link and the
// document untouched.
Outcome RunReadCommand(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                       const LinkTarget& target) {
    Outcome outcome = Outcome::Failed();
    switch (target.option) {
        case kOptionBasicParameters:
            if (!Ask(link, owner, "Read basic parameters in link%d into file?", target.slot,
                     "Read")) {
                return Outcome::Cancelled();
            }
            outcome = ReceiveBasicParameters(link, doc, owner, target);
            break;
        case kOptionFrames:
            if (!Ask(link, owner, "Read frame data in link%d into file?", target.slot, "Read")) {
                return Outcome::Cancelled();
            }
            outcome = ReceiveFrameData(link, doc, owner, target);
            break;
        case kOptionAll:
            if (!Ask(link, owner, "Read basic parameters and frame data in link%d into file?",
                     target.slot, "Read")) {
                return Outcome::Cancelled();
            }
            outcome = ReceiveAll(link, doc, owner, target);
            break;
        // kOptionNone, which the dialog gives when its choice is not clear, ends here as a failure
        // without a question or message.
        default:
            return Outcome::Failed();
    }
    // Set after the received data was stored, so the target's channel has the last word over
    // whatever the image brought. A failed read skips it.
    if (outcome)
        doc.document.working.SetU16(doc::kChannel, static_cast<uint16_t>(target.channel));
    return outcome;
}

// The same code can need the gate on one channel and not on the other: code 8 gives false on 232
// and true otherwise.
bool HighSpeedCheckForAll(int currentChannel, int baudCode) {
    if (currentChannel == kChannel232)
        return baudCode > 8;
    return baudCode == 8 || baudCode == 10;
}

Outcome RunWriteCommand(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                        LinkTarget& target, int currentChannel, int requestedBaudCode) {
    target.channel = doc.document.working.U16(doc::kChannel);
    const int slot = target.slot;
    auto gate = [&](uint16_t feature) {
        return CheckModuleVersion(link, owner, slot, feature, VersionReport::Shown, currentChannel);
    };
    switch (target.option) {
        case kOptionBasicParameters: {
            if (!gate(kFeatureTimeSetting))
                return Outcome::Failed();
            if (!Ask(link, owner, "Send basic parameter to Link %d?", slot, "Completed"))
                return Outcome::Cancelled();
            const Outcome stopped = StopLink(link, owner, target, 0);
            if (!stopped)
                return stopped;
            if (requestedBaudCode >= kFirstHighBaudCode && !gate(kFeatureHighBaud))
                return Outcome::Failed();
            return SendBasicParameters(link, doc, owner, target);
        }
        case kOptionFrames: {
            if (!Ask(link, owner, "Send frame data to Link %d?", slot, "Completed"))
                return Outcome::Cancelled();
            const Outcome stopped = StopLink(link, owner, target, 0);
            if (!stopped)
                return stopped;
            return SendFrameData(link, doc, owner, target);
        }
        case kOptionAll: {
            if (!gate(kFeatureTimeSetting))
                return Outcome::Failed();
            if (!Ask(link, owner, "Send both basic parameter and frame data to Link %d?", slot,
                     "Completed")) {
                return Outcome::Cancelled();
            }
            const Outcome stopped = StopLink(link, owner, target, 0);
            if (!stopped)
                return stopped;
            if (HighSpeedCheckForAll(currentChannel, requestedBaudCode) &&
                !gate(kFeatureHighBaud)) {
                return Outcome::Failed();
            }
            return SendAll(link, doc, owner, target);
        }
        default:
            return Outcome::Failed();
    }
}

}  // namespace velk
