// A frame or parameter image as it arrives from a module, stored into the
// document as a read does, then summarised, exported and built again.

#include <memory>
#include <vector>

#include "document/document_state.h"
#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "fuzz_support.h"
#include "fuzz_target.h"
#include "link/block_transfer.h"
#include "online/read_write.h"

VELK_FUZZ_TARGET(received_image) {
    using namespace velk;
    if (size < 1)
        return 0;
    fuzz::QuietShell shell;
    auto state = std::make_unique<DocumentState>();
    ResetToDefaults(*state);
    Revert(*state);
    // The block engine hands over a whole image buffer, zero past what came.
    std::vector<uint8_t> image(kImageSize, 0);
    std::copy_n(data + 1, std::min<size_t>(size - 1, kImageSize), image.begin());
    const int areas[] = {kAreaFrames232, kAreaFrames422, kAreaParams232, kAreaParams422};
    StoreReceivedImage(*state, image.data(), areas[data[0] % 4]);

    const Image& doc = state->document.working;
    FUZZ_CHECK(doc.U16(doc::kFrameCountField) <= kFrameCount);
    DescribeBasicParameters(doc);
    for (int n = 0; n < kFrameCount; ++n)
        if (FrameRecord::From(doc, n).IsDefined())
            DescribeFrame(doc, n);
    DumpJson(ExportDocument(doc, 0));
    Image built = doc;
    if (CheckImmediateResponses(built, shell, nullptr)) {
        ComputeImageLinks(built);
        FUZZ_CHECK(DownloadImageBytes(built).size() == built.U16(doc::kImageLength) + 2u);
    }
    return 0;
}
