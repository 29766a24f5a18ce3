// JSON from outside through velk-frame import. Whatever import accepts must
// come back from export | import | export unchanged, with the same download
// image; the JSON reader must read back what its writer writes.

#include <string_view>

#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_json.h"
#include "document/json.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

namespace {

std::vector<uint8_t> Dwn(velk::Image image) {
    velk::ComputeImageLinks(image);
    return velk::DownloadImageBytes(image);
}

}  // namespace

VELK_FUZZ_TARGET(json_import) {
    using namespace velk;
    if (size > 1 << 20)
        return 0;
    std::optional<Json> doc =
        ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), nullptr);
    if (!doc)
        return 0;
    std::optional<Json> reread = ParseJson(DumpJson(*doc), nullptr);
    FUZZ_CHECK(reread && *reread == *doc);

    Image first;
    int32_t port = 0;
    if (!ImportDocument(*doc, first, port).ok)
        return 0;
    const Json exported = ExportDocument(first, port);
    Image second;
    int32_t port2 = 0;
    FUZZ_CHECK(ImportDocument(exported, second, port2).ok);
    FUZZ_CHECK(DumpJson(ExportDocument(second, port2)) == DumpJson(exported));
    FUZZ_CHECK(Dwn(first) == Dwn(second));
    return 0;
}
