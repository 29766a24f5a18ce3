#pragma once

// OS download: a 6-byte header (CRC-16/MODBUS of the file, its length) to
// area 88, then the file's bytes unchanged to area 77, both with SendBlocks.
// After it the module needs seven seconds to write its flash memory, during
// which nothing is sent (FlashWriteWait counts them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/link_session.h"
#include "online/online_choices.h"
#include "platform/input_file.h"
#include "platform/shell.h"

namespace velk {

inline constexpr int kOsHeaderSize = 6;
// Paths from this length on get the path-length message when they cannot be opened.
inline constexpr size_t kOsLongPathChars = 127;
// The header's length would carry 4 GiB, but a module's flash holds far
// less: a larger file is refused before it is read.
inline constexpr size_t kMaxOsFileSize = kMaxInputFileBytes;

struct OsHeader {
    uint16_t crc = 0;     // CRC-16/MODBUS of the whole file
    uint32_t length = 0;  // file length in bytes
    // CRC low byte first, then the length, little-endian.
    std::array<uint8_t, kOsHeaderSize> Bytes() const;
};

OsHeader MakeOsHeader(const uint8_t* data, size_t size);

namespace os_text {
inline constexpr const char* kCompleted = "Completed.";
inline constexpr const char* kCompletedCaption = "OS Download completed.";
inline constexpr const char* kEmptyFile = "The OS file is empty. Nothing was sent.";
inline constexpr const char* kDialogCaption = "OS Download";
// "%d": the slot.
inline constexpr const char* kQuestion = "Download selected OS file to Link %d?";
}  // namespace os_text

enum class OsDownloadOutcome {
    Completed,       // header and image acknowledged; "Completed." was shown
    FileUnreadable,  // cannot be opened or read whole, no regular file, or too large; nothing sent
    EmptyFile,       // length 0: nothing sent, kEmptyFile shown
    HeaderFailed,    // the header transfer failed (shown) or was cancelled; no image sent
    ImageFailed,     // the image transfer failed (shown) or was cancelled
};

// Whether anything reached the module, so that it now writes its flash and
// the dialog's waiting window follows (after a failed transfer too).
inline bool OsDownloadRan(OsDownloadOutcome outcome) {
    return outcome != OsDownloadOutcome::FileUnreadable && outcome != OsDownloadOutcome::EmptyFile;
}
// What a command's exit status rests on: header and image acknowledged.
inline bool OsDownloadSucceeded(OsDownloadOutcome outcome) {
    return outcome == OsDownloadOutcome::Completed;
}

// The remembered target for a download to slot: channel from the current
// channel (232, else 422), option 1.
LinkTarget OsTargetFor(int slot, int currentChannel);

// Reads the file once and sends header and image to target.slot. Messages:
// the path-length text (string 59, warning, no caption) for an unreadable
// path of 127 characters or more, what the name is when it is no regular file
// and the size of one too large (caption "OS Download"), kEmptyFile, the
// engines' failure messages, and "Completed." on success. Uses only the link
// members of the session.
OsDownloadOutcome DownloadOs(LinkSession& link, platform::WindowRef owner, const LinkTarget& target,
                             const std::string& utf8Path);

// The "Write on flash memory" wait: a progress bar 0..kFlashWriteTicks that
// moves once per kFlashWriteTickMs and is done at the last tick.
inline constexpr int kFlashWriteTicks = 7;
inline constexpr int kFlashWriteTickMs = 1000;

class FlashWriteWait {
  public:
    // One timer tick; true when this tick reached the end (stop the timer,
    // end the dialog). Ticks after the end change nothing.
    bool Tick() {
        if (tickCount_ >= kFlashWriteTicks)
            return false;
        return ++tickCount_ == kFlashWriteTicks;
    }
    int Position() const { return tickCount_; }
    bool Done() const { return tickCount_ >= kFlashWriteTicks; }

  private:
    int tickCount_ = 0;
};

}  // namespace velk
