#include "online/module_diff.h"

#include "document/frame_json.h"
#include "document/json.h"

namespace velk {

namespace {

// Both images hold their frames packed from record 0, as a read stores them;
// the labels should name the frames as the document numbers them.
Json WithDocumentIndexes(const Json& doc, const std::vector<int>& indexes) {
    const Json* frames = FindMember(doc, "frames");
    if (!frames || !frames->is_array())
        return doc;
    Json out = doc;
    Json renamed = Json::array();
    const int64_t beyond = indexes.empty() ? 0 : indexes.back() + 1;
    for (const Json& f : *frames) {
        Json g = f;
        const Json* index = FindMember(f, "index");
        const std::optional<int64_t> given = index ? JsonInteger(*index) : std::nullopt;
        const int64_t k = given ? *given : 0;
        const int64_t n = k < static_cast<int64_t>(indexes.size())
                              ? indexes[static_cast<size_t>(k)]
                              : beyond + (k - static_cast<int64_t>(indexes.size()));
        g["index"] = n;
        renamed.push_back(std::move(g));
    }
    out["frames"] = std::move(renamed);
    return out;
}

}  // namespace

std::vector<std::string> DiffWithModule(const VerifyImages& images, int32_t portIndex) {
    return DiffDocuments(
        WithDocumentIndexes(ExportDocument(images.expected, portIndex), images.documentFrameIndex),
        WithDocumentIndexes(ExportDocument(images.actual, portIndex), images.documentFrameIndex),
        "file", "module");
}

}  // namespace velk
