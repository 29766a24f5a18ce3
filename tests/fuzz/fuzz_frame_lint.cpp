// A frame image from outside, as the linter, the dissector and the
// simulator's frame traffic take it: the linter names frames that exist, the
// dissector's script stays plain text, and every frame the traffic makes is
// one the matcher names.

#include <algorithm>
#include <cstring>
#include <random>

#include "document/frame_file.h"
#include "frames/frame_lint.h"
#include "frames/frame_matcher.h"
#include "frames/lua_dissector.h"
#include "fuzz_target.h"
#include "sim/frame_traffic.h"

VELK_FUZZ_TARGET(frame_lint) {
    using namespace velk;
    Image image;
    ResetToDefaults(image);
    std::memcpy(image.data(), data, std::min<size_t>(size, kImageSize));
    NormaliseSegments(image);

    for (const LintFinding& f : LintDocument(image)) {
        FUZZ_CHECK(f.frame >= 0 && f.frame < kFrameCount);
        FUZZ_CHECK(!f.text.empty());
        FUZZ_CHECK(LintLine(image, f).rfind("frame " + std::to_string(f.frame), 0) == 0);
    }

    const std::string lua = BuildLuaDissector(
        image, std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)));
    FUZZ_CHECK(std::all_of(lua.begin(), lua.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\n' || (u >= 0x20 && u < 0x7F);
    }));

    std::mt19937 random(static_cast<uint32_t>(size));
    const FrameLayouts layouts(image);
    for (int n = 0; n < kFrameCount; ++n) {
        const std::optional<sim::MonitoredFrame> f = sim::MakeDocumentFrame(layouts, n, 3, random);
        if (!f)
            continue;
        const FrameMatchResult m = layouts.Match(
            f->data.data(), static_cast<int32_t>(f->data.size()),
            f->direction == 1 ? MatchDirection::Transmitted : MatchDirection::Received);
        FUZZ_CHECK(std::find(m.frames.begin(), m.frames.end(), n) != m.frames.end());
    }
    return 0;
}
