#pragma once

// Moving one channel's basic parameters and frames between the document and
// a module: the transfers, the storing of a received image, and the flows of
// the Read and Write commands that the dialogs and velk-frame share.

#include <cstdint>

#include "app/app_state.h"
#include "platform/shell.h"

namespace velk {

// LinkTarget::option of the read and write commands.
inline constexpr int kOptionNone = 0;
inline constexpr int kOptionBasicParameters = 1;
inline constexpr int kOptionFrames = 2;
inline constexpr int kOptionAll = 3;

// Baud codes from this one on need a module of version 3 (basic parameters).
inline constexpr int kFirstHighBaudCode = 8;

bool SendBasicParameters(AppState& app, platform::WindowRef owner, LinkTarget target);
bool SendFrameData(AppState& app, platform::WindowRef owner, LinkTarget target);
bool SendAll(AppState& app, platform::WindowRef owner, LinkTarget target);
bool ReceiveBasicParameters(AppState& app, platform::WindowRef owner, LinkTarget target);
bool ReceiveFrameData(AppState& app, platform::WindowRef owner, LinkTarget target);
bool ReceiveAll(AppState& app, platform::WindowRef owner, LinkTarget target);

// Stores an image received from area 11/33 (30 bytes of basic parameters) or
// 22/44 (a frame image) into the working image. Never reads past the image
// buffer (kImageSize bytes) nor writes outside the document: at most 64
// frames, segments numbered above 7 are skipped, and a frame whose entry runs
// past the image ends the parse. The frame-count word then holds the frames
// stored.
void StoreReceivedImage(AppState& app, const uint8_t* image, int area);

// The Read button: asks the option's question and runs the read. True when
// the document was read (the channel word is then the target's channel).
bool RunReadCommand(AppState& app, platform::WindowRef owner, const LinkTarget& target);

// The Write button for target (slot and option set; the channel is taken from
// the working image and written back into target). The version gates, the
// question, the link stop and the transfer; false when it ended early or the
// transfer failed.
bool RunWriteCommand(AppState& app, platform::WindowRef owner, LinkTarget& target);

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
