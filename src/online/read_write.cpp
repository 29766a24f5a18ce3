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

namespace velk {

namespace {

void Completed(AppState& app, platform::WindowRef owner, const char* caption) {
    app.shell.Message(owner, read_write_text::kCompleted, std::string(caption),
                      platform::Icon::Information);
}

bool Receive(AppState& app, platform::WindowRef owner, const LinkTarget& target, bool frames) {
    const int area = AreaForChannel(target.channel, frames);
    const bool ok =
        ReceiveBlocks(app, owner, static_cast<uint16_t>(target.slot), area,
                      [&](const uint8_t* image, int32_t) { StoreReceivedImage(app, image, area); });
    if (ok) {
        Completed(app, owner,
                  frames ? read_write_text::kReceiveFrames : read_write_text::kReceiveBasic);
    }
    return ok;
}

}  // namespace

void StoreReceivedImage(AppState& app, const uint8_t* image, int area) {
    Image& working = app.document.working;
    if (IsParameterArea(area)) {
        std::memcpy(working.data() + doc::kBasicParamsOffset, image, doc::kBasicParamsSize);
        return;
    }
    ReadDownloadImage(working, image);
}

bool SendBasicParameters(AppState& app, platform::WindowRef owner, LinkTarget target) {
    const bool ok = SendBlocks(
        app, owner, static_cast<uint16_t>(target.slot), AreaForChannel(target.channel, false),
        app.document.working.data() + doc::kBasicParamsOffset, doc::kBasicParamsSize);
    if (ok)
        Completed(app, owner, read_write_text::kTransferBasic);
    return ok;
}

bool SendFrameData(AppState& app, platform::WindowRef owner, LinkTarget target) {
    if (!BuildDownloadImage(app, app.shell, owner))
        return false;

    // A file shorter than its image: send what it holds, never stale bytes.
    const size_t wanted = app.document.working.U16(doc::kImageLength) + 2u;
    const std::optional<std::vector<uint8_t>> bytes =
        ReadFileBytes(ProgramFolderPath(app.folders, kDownloadFileName), wanted);
    if (!bytes) {
        app.shell.Message(owner, read_write_text::kNoDwnFile, std::string("System Error"),
                          platform::Icon::Warning);
        return false;
    }

    const bool ok = SendBlocks(app, owner, static_cast<uint16_t>(target.slot),
                               AreaForChannel(target.channel, true), bytes->data(),
                               static_cast<int32_t>(bytes->size()));
    if (ok)
        Completed(app, owner, read_write_text::kTransferFrames);
    return ok;
}

bool SendAll(AppState& app, platform::WindowRef owner, LinkTarget target) {
    if (SendBasicParameters(app, owner, target))
        SendFrameData(app, owner, target);
    return true;
}

bool ReceiveBasicParameters(AppState& app, platform::WindowRef owner, LinkTarget target) {
    return Receive(app, owner, target, false);
}

bool ReceiveFrameData(AppState& app, platform::WindowRef owner, LinkTarget target) {
    return Receive(app, owner, target, true);
}

bool ReceiveAll(AppState& app, platform::WindowRef owner, LinkTarget target) {
    return ReceiveBasicParameters(app, owner, target) && ReceiveFrameData(app, owner, target);
}

namespace {

bool Ask(AppState& app, platform::WindowRef owner, const char* format, int slot,
         const char* caption) {
    char text[160];
    std::snprintf(text, sizeof text, format, slot);
    return app.shell.Message(owner, text, std::string(caption), platform::Icon::Question,
                             platform::Buttons::OkCancel) == platform::Answer::Ok;
}

}  // namespace

bool RunReadCommand(AppState& app, platform::WindowRef owner, const LinkTarget& target) {
    bool ok = false;
    switch (target.option) {
        case kOptionBasicParameters:
            if (!Ask(app, owner, "Read basic parameters in link%d into file?", target.slot,
                     "Read")) {
                return false;
            }
            ok = ReceiveBasicParameters(app, owner, target);
            break;
        case kOptionFrames:
            if (!Ask(app, owner, "Read frame data in link%d into file?", target.slot, "Read")) {
                return false;
            }
            ok = ReceiveFrameData(app, owner, target);
            break;
        case kOptionAll:
            if (!Ask(app, owner, "Read basic parameters and frame data in link%d into file?",
                     target.slot, "Read")) {
                return false;
            }
            ok = ReceiveAll(app, owner, target);
            break;
        default:
            return false;
    }
    if (ok)
        app.document.working.SetU16(doc::kChannel, static_cast<uint16_t>(target.channel));
    return ok;
}

bool HighSpeedCheckForAll(int currentChannel, int baudCode) {
    if (currentChannel == kChannel232)
        return baudCode > 8;
    return baudCode == 8 || baudCode == 10;
}

bool RunWriteCommand(AppState& app, platform::WindowRef owner, LinkTarget& target) {
    target.channel = app.document.working.U16(doc::kChannel);
    const int slot = target.slot;
    switch (target.option) {
        case kOptionBasicParameters:
            if (!CheckModuleVersion(app, owner, slot, kFeatureTimeSetting, 1, app.currentChannel))
                return false;
            if (!Ask(app, owner, "Send basic parameter to Link %d?", slot, "Completed")) {
                return false;
            }
            if (!StopLink(app, owner, target, 0))
                return false;
            if (app.requestedBaudCode >= kFirstHighBaudCode &&
                !CheckModuleVersion(app, owner, slot, kFeatureHighBaud, 1, app.currentChannel)) {
                return false;
            }
            return SendBasicParameters(app, owner, target);
        case kOptionFrames:
            if (!Ask(app, owner, "Send frame data to Link %d?", slot, "Completed"))
                return false;
            if (!StopLink(app, owner, target, 0))
                return false;
            return SendFrameData(app, owner, target);
        case kOptionAll:
            if (!CheckModuleVersion(app, owner, slot, kFeatureTimeSetting, 1, app.currentChannel))
                return false;
            if (!Ask(app, owner, "Send both basic parameter and frame data to Link %d?", slot,
                     "Completed")) {
                return false;
            }
            if (!StopLink(app, owner, target, 0))
                return false;
            if (HighSpeedCheckForAll(app.currentChannel, app.requestedBaudCode) &&
                !CheckModuleVersion(app, owner, slot, kFeatureHighBaud, 1, app.currentChannel)) {
                return false;
            }
            return SendAll(app, owner, target);
        default:
            return false;
    }
}

}  // namespace velk
