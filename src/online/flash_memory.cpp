#include "online/flash_memory.h"

#include "link/block_transfer.h"
#include "link/transaction.h"
#include "online/link_messages.h"

namespace velk {

Outcome WriteLibrary(LinkSession& link, platform::WindowRef owner, int slot,
                     const LibraryImage& library) {
    const auto s = static_cast<uint16_t>(slot);
    const ModuleCommandBlock info = LibraryInfoBlock(library);
    Outcome o = TransmitBlocks(link, owner, s, kModuleCommandArea, info.Data(), info.Size(), false);
    if (o) {
        o = TransmitBlocks(link, owner, s, kModuleReplyArea, library.bytes.data(),
                           static_cast<int32_t>(library.bytes.size()), true);
    }
    BeepIfTransferRunning(link, o);
    if (o.Succeeded()) {
        link.shell.Message(owner, flash_text::kWriteEnded,
                           std::string(flash_text::kCompleteCaption), platform::Icon::Information);
    } else if (!o.WasCancelled()) {
        ShowLinkResult(link, LinkResult::LibraryWriteFailed, owner);
    }
    return o;
}

Outcome ReadFlashInformation(LinkSession& link, platform::WindowRef owner, int slot,
                             FlashInfoKind kind, std::string& description) {
    const auto s = static_cast<uint16_t>(slot);
    const ModuleCommandBlock ask = ModuleCommandBlock::ReadFlashInfo(kind);
    Outcome o = TransmitBlocks(link, owner, s, kModuleCommandArea, ask.Data(), ask.Size(), false);
    FlashInfoBuffer buffer{};
    ReplyLength length;
    if (o)
        o = ReceiveReplyBlocks(link, owner, s, kModuleReplyArea, buffer.data(),
                               kFlashInfoBufferSize, &length);
    BeepIfTransferRunning(link, o);
    if (o.Succeeded()) {
        description = FlashInfoDescription(buffer, length.length);
    } else if (!o.WasCancelled()) {
        ShowLinkResult(link, LinkResult::NoResponse, owner);
    }
    return o;
}

}  // namespace velk
