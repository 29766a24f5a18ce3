/*
 * Reads one channel of a module into memory and turns it into two document images that can be
 * compared field by field. ReadModuleChannel empties a ModuleChannelData and fills it through
 * ReadArea, one block transfer per area. MakeVerifyImages then starts both images as copies of the
 * document and replaces only the parts whose has-flag is set, so a part that was not read compares
 * equal.
 */
#include "online/verify.h"

#include <cstring>

#include "document/download_image.h"
#include "document/frame_record.h"
#include "link/block_transfer.h"
#include "online/link_messages.h"
#include "online/read_write.h"

namespace velk {

namespace {

Outcome ReadArea(LinkSession& link, platform::WindowRef owner, const LinkTarget& target,
                 bool frames, ModuleChannelData& data) {
    const Outcome outcome =
        ReceiveBlocks(link, owner, static_cast<uint16_t>(target.slot),
                      AreaForChannel(target.channel, frames), [&](const uint8_t* image, int32_t) {
                          if (frames) {
                              data.frameImage.assign(image, image + kImageSize);
                              data.hasFrames = true;
                          } else {
                              // Copies as many bytes as the array holds, so the received image
                              // must be at least that long.
                              std::memcpy(data.parameters.data(), image, data.parameters.size());
                              data.hasParameters = true;
                          }
                      });
    ShowTransferFailure(link, owner, outcome);
    return outcome;
}

}  // namespace

Outcome ReadModuleChannel(LinkSession& link, platform::WindowRef owner, const LinkTarget& target,
                          ModuleChannelData& data) {
    // Clears the flags of an earlier read, which would otherwise pass old bytes off as this
    // channel's.
    data = ModuleChannelData{};
    const bool params = target.option == kOptionBasicParameters || target.option == kOptionAll;
    const bool frames = target.option == kOptionFrames || target.option == kOptionAll;
    // Without this an option that names neither part would end as Done with nothing read, and the
    // comparison would find no difference.
    if (!params && !frames)
        return Outcome::Failed();
    if (params) {
        const Outcome o = ReadArea(link, owner, target, false, data);
        if (!o)
            return o;
    }
    if (frames)
        return ReadArea(link, owner, target, true, data);
    return Outcome::Done();
}

bool MakeVerifyImages(const Image& document, const ModuleChannelData& data, platform::Shell& shell,
                      platform::WindowRef owner, VerifyImages& out) {
    out.expected = document;
    out.actual = document;
    out.documentFrameIndex.clear();
    // Ascending order matters: with frames 0, 3 and 7 defined the list is {0, 3, 7}, so entry 1
    // leads back to document frame 3.
    for (int n = 0; n < kFrameCount; ++n)
        if (FrameRecord::From(document, n).IsDefined())
            out.documentFrameIndex.push_back(n);

    if (data.hasParameters) {
        // Only the actual side changes; expected already holds the document's own parameters from
        // the copy above.
        std::memcpy(out.actual.data() + doc::kBasicParamsOffset, data.parameters.data(),
                    doc::kBasicParamsSize);
    }
    if (data.hasFrames) {
        // What a write would have sent, read back the way the module's is:
        // both sides then go through the same reader.
        Image built = document;
        if (!CheckImmediateResponses(built, shell, owner))
            return false;
        ComputeImageLinks(built);
        std::vector<uint8_t> bytes = DownloadImageBytes(built);
        // Brought to the same fixed length as the module's image, with zeros after the data, since
        // ReadDownloadImage gets a bare pointer and no size.
        bytes.resize(kImageSize, 0);
        ReadDownloadImage(out.expected, bytes.data());
        ReadDownloadImage(out.actual, data.frameImage.data());
    }
    return true;
}

}  // namespace velk
