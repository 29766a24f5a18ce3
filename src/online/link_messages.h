#pragma once

// The link's results in words: every message a failed exchange, a refusing
// reply, a block engine's failure or a version gate shows, made here from the
// values link/ returns, and shown by the online operations at the moments
// the user is told of them.

#include <cstdint>
#include <optional>
#include <string>

#include "link/link_result.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "link/transaction.h"
#include "platform/shell.h"
#include "port/comm_port.h"

namespace velk {

namespace link_text {
inline constexpr const char* kBlockInvalid = "Received block is invalid.";
inline constexpr const char* kImageOverflow = "Received data exceed the size of the frame image.";
inline constexpr const char* kTerminated = "Connection between PC and PLC is terminated.";
inline constexpr const char* kTerminatedCaption = "Terminated";
// What a build without USB says when USB is chosen.
inline constexpr const char* kUsbUnavailable =
    "USB is not available in this build of the Frame Editor. Choose a COM port in "
    "Option > Port.";
}  // namespace link_text

// A message box's text and caption.
struct LinkMessage {
    std::string text;
    std::string caption;
};

// The text and caption shown for a result (Communication Error); nullopt
// for Success.
std::optional<LinkMessage> LinkResultMessage(LinkResult result);
// What ShowNakReason says of a refusing reply.
LinkMessage NakReasonMessage(const RefusalReply& reply);

// Shows the result's message (information icon); nothing for Success.
void ShowLinkResult(LinkSession& link, LinkResult result, platform::WindowRef owner);
// Explains a reply that a caller found unacceptable.
void ShowNakReason(LinkSession& link, platform::WindowRef owner, const RefusalReply& reply);

// A block engine's failure as the user is told of it: the failed exchange's
// message, the engine's own ("Received block is invalid.", "No Memory."), a
// refusing reply's reason, or the beep of a transfer refused because another
// runs; nothing for a success, a cancel, or nothing to move (traced).
void ShowTransferFailure(LinkSession& link, platform::WindowRef owner, const Outcome& outcome);
// The beep of a refused second transfer alone: for the engine variants'
// callers, who say the rest of a failure themselves.
void BeepIfTransferRunning(LinkSession& link, const Outcome& outcome);

// The module's major version (-1 when none is readable). With report Shown
// a failed exchange is shown and gives kVersionExchangeFailed.
int QueryModuleVersion(LinkSession& link, platform::WindowRef owner, int slot,
                       VersionReport report);
// The version gate of a feature: true when the operation may go on. An older
// module's notice is shown (Version Error); channel picks the high-baud one
// (the channel online operations use).
bool CheckModuleVersion(LinkSession& link, platform::WindowRef owner, int slot, uint16_t feature,
                        VersionReport report, int channel);

// Why the port factory made no port (Communication Error, warning icon);
// nothing for PortError::None.
void ShowPortError(LinkSession& link, platform::WindowRef owner, PortError error);

// "Connection between PC and PLC is terminated.": the box after a disconnect
// the PLC did not acknowledge.
void ShowDisconnectTerminated(LinkSession& link, platform::WindowRef owner);

}  // namespace velk
