#include "online/os_download.h"

#include "document/file_io.h"
#include "link/block_transfer.h"
#include "link/crc16.h"
#include "online/link_messages.h"
#include "online/whole_file.h"
#include "res/string_table.h"

namespace velk {

std::array<uint8_t, kOsHeaderSize> OsHeader::Bytes() const {
    return {static_cast<uint8_t>(crc & 0xFF),
            static_cast<uint8_t>(crc >> 8),
            static_cast<uint8_t>(length & 0xFF),
            static_cast<uint8_t>((length >> 8) & 0xFF),
            static_cast<uint8_t>((length >> 16) & 0xFF),
            static_cast<uint8_t>(length >> 24)};
}

OsHeader MakeOsHeader(const uint8_t* data, size_t size) {
    return {Crc16Modbus(data, size), static_cast<uint32_t>(size)};
}

// Any current channel other than 232 becomes 422, so the target never holds a third value.
LinkTarget OsTargetFor(int slot, int currentChannel) {
    return {slot, currentChannel == kChannel232 ? kChannel232 : kChannel422, 1};
}

OsDownloadOutcome DownloadOs(LinkSession& link, platform::WindowRef owner, const LinkTarget& target,
                             const std::string& utf8Path) {
    const InputRead read = ReadWholeFile(utf8Path, kMaxOsFileSize);
    if (!read) {
        if (read.problem == InputRead::Problem::NotAFile ||
            read.problem == InputRead::Problem::TooLarge) {
            link.shell.Message(owner, utf8Path + ": " + read.error + "; nothing was sent.",
                               std::string(os_text::kDialogCaption), platform::Icon::Warning);
        } else if (Utf8Length(utf8Path) >= kOsLongPathChars) {
            // The application's own box, not the system's: its caption is the
            // application's name.
            link.shell.Message(owner, res::LoadString(res::str::kPathTooLong),
                               std::string(platform::kApplicationCaption), platform::Icon::Warning);
        }
        return OsDownloadOutcome::FileUnreadable;
    }
    const std::optional<std::vector<uint8_t>>& file = read.bytes;
    if (file->empty()) {
        // The module would be told of an OS of length 0; nothing is worth sending.
        link.shell.Message(owner, os_text::kEmptyFile, std::string(os_text::kDialogCaption),
                           platform::Icon::Warning);
        return OsDownloadOutcome::EmptyFile;
    }

    const auto slot = static_cast<uint16_t>(target.slot);
    const auto header = MakeOsHeader(file->data(), file->size()).Bytes();
    const Outcome sentHeader =
        SendBlocks(link, owner, slot, kAreaOsHeader, header.data(), kOsHeaderSize);
    ShowTransferFailure(link, owner, sentHeader);
    if (!sentHeader)
        return OsDownloadOutcome::HeaderFailed;
    const Outcome sentImage = SendBlocks(link, owner, slot, kAreaOsImage, file->data(),
                                         static_cast<int32_t>(file->size()));
    ShowTransferFailure(link, owner, sentImage);
    if (!sentImage)
        return OsDownloadOutcome::ImageFailed;
    link.shell.Message(owner, os_text::kCompleted, std::string(os_text::kCompletedCaption),
                       platform::Icon::Information);
    return OsDownloadOutcome::Completed;
}

}  // namespace velk
