#include "online/operation_mode.h"

#include <array>

#include "link/block_transfer.h"
#include "link/transaction.h"
#include "online/link_messages.h"

namespace velk {

Outcome WriteOperationMode(LinkSession& link, platform::WindowRef owner, int slot,
                           const OperationModeRecord& record) {
    const ModuleCommandBlock block = WriteOperationModeBlock(record);
    const Outcome o = TransmitBlocks(link, owner, static_cast<uint16_t>(slot), kModuleCommandArea,
                                     block.Data(), block.Size(), true);
    BeepIfTransferRunning(link, o);
    if (o.Succeeded()) {
        link.shell.Message(owner, set_mode_text::kWriteEnded,
                           std::string(set_mode_text::kCompleteCaption),
                           platform::Icon::Information);
    } else if (!o.WasCancelled()) {
        ShowLinkResult(link, o.result, owner);
    }
    return o;
}

Outcome ReadOperationMode(LinkSession& link, platform::WindowRef owner, int slot, uint8_t location,
                          ModeRead& read) {
    const auto s = static_cast<uint16_t>(slot);
    const ModuleCommandBlock ask = ReadOperationModeBlock(location);
    Outcome o = TransmitBlocks(link, owner, s, kModuleCommandArea, ask.Data(), ask.Size(), false);
    std::array<uint8_t, kModeReplySize> reply{};
    ReplyLength length;
    if (o)
        o = ReceiveReplyBlocks(link, owner, s, kModuleReplyArea, reply.data(), kModeReplySize,
                               &length);
    BeepIfTransferRunning(link, o);
    if (o) {
        const std::optional<ModeReply> decoded = DecodeModeReply(reply.data(), length.stored);
        if (!decoded) {
            o = Outcome::Failed(LinkResult::UnknownResponse);
        } else {
            read.record = RecordFromReply(location, *decoded);
            read.modeSwitch = decoded->modeSwitch;
        }
    }
    if (!o && !o.WasCancelled())
        ShowLinkResult(link, o.result, owner);
    return o;
}

}  // namespace velk
