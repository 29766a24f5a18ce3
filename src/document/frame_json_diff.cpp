/*
 * Flattens both documents into ordered lists of key and compact-text pairs and reports the pairs
 * that differ. The top-level settings are compared first; then frames are paired by their index
 * member, not by their place in the array, so a mere reordering gives no line. A frame held by one
 * side gives a single line, while a frame on both sides is flattened by FrameFields and compared
 * by CompareFields.
 */
#include "document/frame_json.h"

#include <map>
#include <set>

namespace velk {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// key: value; an object's members as key.member: value.
void AddField(const std::string& key, const Json& value, Fields& out) {
    // Only one level is opened: {"mask": "x"} under bcc becomes the field bcc.mask, but an object
    // inside that object stays one compact text.
    if (!value.is_object()) {
        out.emplace_back(key, DumpJsonCompact(value));
        return;
    }
    for (const auto& [k, v] : value.items())
        out.emplace_back(key + "." + k, DumpJsonCompact(v));
}

Fields FrameFields(const Json& frame) {
    Fields out;
    for (const auto& [key, value] : frame.items()) {
        if (key == "index")
            continue;
        if (key == "segments") {
            // Keying by slot makes the order of the array irrelevant. A later segment with the
            // same slot replaces the earlier one.
            std::map<int64_t, std::string> bySlot;
            for (const Json& s : value) {
                const Json* slot = FindMember(s, "slot");
                bySlot[slot && JsonInteger(*slot) ? *JsonInteger(*slot) : 0] = DumpJsonCompact(s);
            }
            // All eight slots get a field, so a segment present on one side shows as "segment 3:
            // none | {...}".
            for (int slot = 1; slot <= 8; ++slot) {
                auto it = bySlot.find(slot);
                out.emplace_back("segment " + std::to_string(slot),
                                 it == bySlot.end() ? "none" : it->second);
            }
            continue;
        }
        AddField(key, value, out);
    }
    return out;
}

// The map points into doc, so doc must outlive it. Frames without an integer index are left out.
std::map<int64_t, const Json*> FramesByIndex(const Json& doc) {
    std::map<int64_t, const Json*> out;
    if (const Json* frames = FindMember(doc, "frames")) {
        for (const Json& f : *frames) {
            const Json* index = FindMember(f, "index");
            if (index && JsonInteger(*index))
                out[*JsonInteger(*index)] = &f;
        }
    }
    return out;
}

// The fields of a that differ in b, then those only b has.
void CompareFields(const Fields& a, const Fields& b, const std::string& prefix,
                   std::vector<std::string>& out) {
    // The maps serve lookups only; walking the vectors keeps the report in field order.
    std::map<std::string, std::string> ma(a.begin(), a.end()), mb(b.begin(), b.end());
    for (const auto& [key, va] : a) {
        auto it = mb.find(key);
        std::string vb = it == mb.end() ? "(none)" : it->second;
        if (va != vb)
            out.push_back(prefix + key + ": " + va + " | " + vb);
    }
    for (const auto& [key, vb] : b)
        if (!ma.count(key))
            out.push_back(prefix + key + ": (none) | " + vb);
}

std::string FrameLabel(int64_t index, const Json& frame) {
    const Json* name = FindMember(frame, "name");
    return "frame " + std::to_string(index) + " " +
           (name ? DumpJsonCompact(*name) : std::string("\"\""));
}

}  // namespace

std::vector<std::string> DiffDocuments(const Json& a, const Json& b, const std::string& nameA,
                                       const std::string& nameB) {
    std::vector<std::string> out;
    auto top = [](const Json& d) {
        Fields f;
        if (const Json* p = FindMember(d, "portIndex"))
            f.emplace_back("portIndex", DumpJsonCompact(*p));
        if (const Json* basic = FindMember(d, "basic"))
            for (const auto& [k, v] : basic->items())
                AddField("basic." + k, v, f);
        return f;
    };
    CompareFields(top(a), top(b), "", out);

    std::map<int64_t, const Json*> fa = FramesByIndex(a), fb = FramesByIndex(b);
    std::set<int64_t> all;
    for (const auto& [i, f] : fa)
        all.insert(i);
    for (const auto& [i, f] : fb)
        all.insert(i);
    // The set merges both sides' indices in ascending order, which is also the order of the
    // report.
    for (int64_t i : all) {
        auto ia = fa.find(i), ib = fb.find(i);
        if (ia == fa.end()) {
            out.push_back(FrameLabel(i, *ib->second) + ": defined in " + nameB + " only");
        } else if (ib == fb.end()) {
            out.push_back(FrameLabel(i, *ia->second) + ": defined in " + nameA + " only");
        } else {
            // The label takes the name from a, so a renamed frame is listed under its name there
            // and its name line shows both.
            CompareFields(FrameFields(*ia->second), FrameFields(*ib->second),
                          FrameLabel(i, *ia->second) + ": ", out);
        }
    }
    return out;
}

}  // namespace velk
