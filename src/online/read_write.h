#pragma once

// Moving one channel's basic parameters and frames between the document and
// a module: the transfers, the storing of a received image, and the flows of
// the Read and Write commands that the dialogs and velk-frame share.

#include <cstdint>

#include "document/document_state.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "online/online_choices.h"
#include "platform/shell.h"

namespace velk {

// LinkTarget::option of the read and write commands.
inline constexpr int kOptionNone = 0;
inline constexpr int kOptionBasicParameters = 1;
inline constexpr int kOptionFrames = 2;
inline constexpr int kOptionAll = 3;

// Baud codes from this one on need a module of version 3 (basic parameters).
inline constexpr int kFirstHighBaudCode = 8;

// The transfers of one channel between the document's working image and the
// module; each shows its messages and returns what it came to. SendAll
// sends the frames only after the basic parameters went through and gives
// the outcome of the transfer that ended it.
Outcome SendBasicParameters(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                            LinkTarget target);
Outcome SendFrameData(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                      LinkTarget target);
Outcome SendAll(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                LinkTarget target);
Outcome ReceiveBasicParameters(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                               LinkTarget target);
Outcome ReceiveFrameData(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                         LinkTarget target);
Outcome ReceiveAll(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                   LinkTarget target);

// Stores an image received from area 11/33 (30 bytes of basic parameters) or
// 22/44 (a frame image, through ReadDownloadImage) into the working image.
void StoreReceivedImage(DocumentState& doc, const uint8_t* image, int area);

// The Read button: asks the option's question and runs the read. Success
// when the document was read (the channel word is then the target's
// channel); Cancelled when the question was declined.
Outcome RunReadCommand(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                       const LinkTarget& target);

// The Write button for target (slot and option set; the channel is taken from
// the working image and written back into target). The version gates, the
// question, the link stop and the transfer. currentChannel and
// requestedBaudCode decide the high-speed gate (OnlineChoices holds both).
Outcome RunWriteCommand(LinkSession& link, DocumentState& doc, platform::WindowRef owner,
                        LinkTarget& target, int currentChannel, int requestedBaudCode);

// Whether a write of everything needs the high-speed version gate.
bool HighSpeedCheckForAll(int currentChannel, int baudCode);

namespace read_write_text {
inline constexpr const char* kCompleted = "Completed.";
inline constexpr const char* kTransferBasic = "Transfer Basic Parameters";
inline constexpr const char* kTransferFrames = "Transfer Frame Data";
inline constexpr const char* kReceiveBasic = "Receive Basic Parameters";
inline constexpr const char* kReceiveFrames = "Receive Frame Data";
inline constexpr const char* kNoDwnFile = "Frame.dwn dose not exist.";
}  // namespace read_write_text

}  // namespace velk
