#pragma once

// Flash Memory > Write and Information: the library sent into a module, and
// the description of the library or OS a module holds. The Write Library and
// System Information dialogs and velk-frame run these.

#include <string>

#include "link/link_session.h"
#include "link/outcome.h"
#include "online/library_file.h"
#include "online/module_command.h"
#include "platform/shell.h"

namespace velk {

namespace flash_text {
inline constexpr const char* kWriteLibraryCaption = "Write Library";
inline constexpr const char* kSysInfoCaption = "System Information";
inline constexpr const char* kWriteEnded = "Transmiting library information ended.";
inline constexpr const char* kReadEnded = "Receiving library information ended.";
inline constexpr const char* kCompleteCaption = "Communication Complete";
}  // namespace flash_text

// The library information block (area 11, no progress window), then every
// byte of the image (area 22, with the window). Success shows kWriteEnded;
// a failure of either step "Write Library failed." (the outcome keeps the
// exchange's result); a cancel shows nothing. Blocks sent stay sent.
Outcome WriteLibrary(LinkSession& link, platform::WindowRef owner, int slot,
                     const LibraryImage& library);

// The ReadFlashInfo block, then the answer into a 100-byte buffer; on
// success description is its text (FlashInfoDescription). A failure of
// either step shows "No Reponse"; a cancel shows nothing. The completion
// message (kReadEnded) is the caller's, after it showed the description.
Outcome ReadFlashInformation(LinkSession& link, platform::WindowRef owner, int slot,
                             FlashInfoKind kind, std::string& description);

}  // namespace velk
