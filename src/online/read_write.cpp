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

// Record n of the working image cleared the way a frame read does it: only
// the named bytes change.
void ClearForRead(Image& image, int n) {
    const int r = Image::FrameOffset(n);
    image.SetU16(r + rec::kDirection, 1);
    image.SetU16(r + rec::kLink, 0);
    image.SetU8(r + rec::kName, 0);
    image.SetU8(r + rec::kHeader, EndMarker);
    image.SetU16(r + rec::kSegmentCountField, 0);
    image.SetU16(r + rec::kArrayCount, 0);
    for (int k = 0; k < kSegmentCount; ++k) {
        const int s = r + FrameRecord::SegmentOffset(k);
        image.SetU16(s + rec::kSegNumber, kClearedSegmentNumber);
        image.SetU16(s + rec::kSegType, 0);
        image.SetU16(s + rec::kSegSize, 0);
        image.SetU8(s + rec::kSegData, 0);
    }
    image.SetU8(r + rec::kTail, EndMarker);
    image.SetU8(r + rec::kBcc, 1);  // BCC rule
    image.SetU8(r + rec::kImmediateResponse, 0);
}

constexpr int kEntryHead = 32;  // direction .. array count, as in the record
constexpr int kEntryTail = 40;  // tail, block check, immediate response

void ParseFrameImage(Image& doc, const uint8_t* image) {
    const int limit = kImageSize;
    const uint16_t imageLength = MakeWord(image[0], image[1]);
    const uint16_t frameCount = MakeWord(image[2], image[3]);
    int pos = kDownloadHeaderSize;
    int stored = 0;
    while (stored < frameCount && stored < kFrameCount) {
        if (pos + kEntryHead > limit)
            break;
        const int segments = MakeWord(image[pos + rec::kSegmentCountField],
                                      image[pos + rec::kSegmentCountField + 1]);
        const int entry = kEntryHead + kSegmentSize * segments + kEntryTail;
        if (pos + entry > limit)
            break;  // announces more than the image holds

        const int r = Image::FrameOffset(stored);
        std::memcpy(doc.data() + r, image + pos, kEntryHead);
        int p = pos + kEntryHead;
        int used = 0;
        for (int i = 0; i < segments; ++i, p += kSegmentSize) {
            const int n = MakeWord(image[p], image[p + 1]);
            if (n >= kSegmentCount)
                continue;  // no such segment slot
            const int s = r + FrameRecord::SegmentOffset(n);
            if (doc.U16(s + rec::kSegNumber) != n)
                ++used;
            std::memcpy(doc.data() + s, image + p, kSegmentSize);
        }
        doc.SetU16(r + rec::kSegmentCountField, static_cast<uint16_t>(used));
        std::memcpy(doc.data() + r + rec::kTail, image + p, kEntryTail);
        pos = p + kEntryTail;
        ++stored;
    }
    doc.SetU16(doc::kImageLength, imageLength);
    doc.SetU16(doc::kFrameCountField, static_cast<uint16_t>(stored));
}

}  // namespace

void StoreReceivedImage(AppState& app, const uint8_t* image, int area) {
    Image& working = app.document.working;
    if (IsParameterArea(area)) {
        std::memcpy(working.data() + doc::kBasicParamsOffset, image, doc::kBasicParamsSize);
        return;
    }
    working.SetU16(doc::kImageLength, 0);
    working.SetU16(doc::kFrameCountField, 0);
    for (int n = 0; n < kFrameCount; ++n)
        ClearForRead(working, n);
    ParseFrameImage(working, image);
    NormaliseSegments(working);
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
    if (!BuildDownloadImage(app, owner))
        return false;

    // A file shorter than its image: send what it holds, never stale bytes.
    const size_t wanted = app.document.working.U16(doc::kImageLength) + 2u;
    const std::optional<std::vector<uint8_t>> bytes =
        ReadFileBytes(ProgramFolderPath(app.folders, kDownloadFileName), wanted);
    // An empty file has nothing to send; say so rather than end silently.
    if (!bytes || bytes->empty()) {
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
            if (!CheckModuleVersion(app, owner, slot, kFeatureTimeSetting, 1))
                return false;
            if (!Ask(app, owner, "Send basic parameter to Link %d?", slot, "Completed")) {
                return false;
            }
            if (!StopLink(app, owner, target, 0))
                return false;
            if (app.requestedBaudCode >= kFirstHighBaudCode &&
                !CheckModuleVersion(app, owner, slot, kFeatureHighBaud, 1)) {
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
            if (!CheckModuleVersion(app, owner, slot, kFeatureTimeSetting, 1))
                return false;
            if (!Ask(app, owner, "Send both basic parameter and frame data to Link %d?", slot,
                     "Completed")) {
                return false;
            }
            if (!StopLink(app, owner, target, 0))
                return false;
            if (HighSpeedCheckForAll(app.currentChannel, app.requestedBaudCode) &&
                !CheckModuleVersion(app, owner, slot, kFeatureHighBaud, 1)) {
                return false;
            }
            return SendAll(app, owner, target);
        default:
            return false;
    }
}

}  // namespace velk
