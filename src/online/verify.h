#pragma once

// Verify after writing: a channel of a module read back into memory, and the
// two images whose fields are compared: the document as the module would hold
// it after a write, and the document with the parts the module sent. Nothing
// on disk and nothing of the document changes.

#include <array>
#include <cstdint>
#include <vector>

#include "document/frame_document.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "online/online_choices.h"
#include "platform/shell.h"

namespace velk {

// What a module sent for one channel; only the parts the option asked for.
struct ModuleChannelData {
    bool hasParameters = false;
    std::array<uint8_t, 30> parameters{};
    bool hasFrames = false;
    std::vector<uint8_t> frameImage;  // kImageSize bytes, zero after what arrived
};

// Reads the basic parameters, the frames or both (target.option) of
// target.channel from the module in target.slot. The block engine shows its
// progress and any failure; no completion message. With both, the frames are
// read only after the parameters came.
Outcome ReadModuleChannel(LinkSession& link, platform::WindowRef owner, const LinkTarget& target,
                          ModuleChannelData& data);

struct VerifyImages {
    Image expected;  // the document's parts as a read would bring them back
    Image actual;    // the document with the module's parts
    // The document's frame index of the k-th frame of the download image.
    std::vector<int> documentFrameIndex;
};

// False (after CheckImmediateResponses' message) when the document's frames
// cannot be built into a download image; nothing would have been written.
bool MakeVerifyImages(const Image& document, const ModuleChannelData& data, platform::Shell& shell,
                      platform::WindowRef owner, VerifyImages& out);

}  // namespace velk
