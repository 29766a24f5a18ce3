// A frame file from outside: opened as the editor opens it, summarised as the
// panel shows it, built into the download image, saved and opened again.

#include <unistd.h>

#include <string>

#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "document/frame_summary.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

namespace {

std::string ScratchFile(const char* name) {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-fuzz-" + std::to_string(getpid()) +
           "-" + name;
}

}  // namespace

VELK_FUZZ_TARGET(frame_file) {
    using namespace velk;
    static const std::string path = ScratchFile("in.frm");
    static const std::string saved = ScratchFile("out.frm");
    if (!WriteFileReplacing(path, data, size))
        return 0;
    fuzz::QuietShell shell;
    Image image;
    ResetToDefaults(image);
    int32_t portIndex = 0;
    if (!ReadFrameFileInto(path, image, portIndex, shell, nullptr))
        return 0;
    NormaliseSegments(image);

    DescribeBasicParameters(image);
    for (int n = 0; n < kFrameCount; ++n) {
        FrameListLine(image, n);
        if (FrameRecord::From(image, n).IsDefined())
            DescribeFrame(image, n);
    }

    Image built = image;
    if (CheckImmediateResponses(built, shell, nullptr)) {
        ComputeImageLinks(built);
        const std::vector<uint8_t> dwn = DownloadImageBytes(built);
        // The image is what its own header announces.
        FUZZ_CHECK(dwn.size() == built.U16(doc::kImageLength) + 2u);
        FUZZ_CHECK(dwn.size() <= 4u + kFrameCount * kFrameRecordSize);

        // Saved and opened again, the document is the same.
        Image working = image;
        FUZZ_CHECK(WriteFrameFileFrom(saved, working, portIndex, shell, nullptr));
        Image again;
        ResetToDefaults(again);
        int32_t portAgain = 0;
        FUZZ_CHECK(ReadFrameFileInto(saved, again, portAgain, shell, nullptr));
        NormaliseSegments(again);
        FUZZ_CHECK(again == working);
    }
    return 0;
}
