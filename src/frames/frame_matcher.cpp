/*
 * Expands each defined frame of a document into a flat list of expected bytes, then compares
 * monitored rows with those lists position by position. PatternOf builds the list, Disagreement
 * gives the verdict as a number, and DescribeMiss puts the best failure into words once Match has
 * found that nothing fits. The layouts are made in the constructor and only read afterwards, so
 * one FrameLayouts serves row after row. The label functions look frames up by number, so they
 * need the document the result was made from.
 */
#include "frames/frame_matcher.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "document/frame_record.h"
#include "document/notation.h"

namespace velk {

namespace {

using PatternByte = FrameLayouts::Byte;

// Part names live as long as the program, so a layout can point at them.
constexpr std::string_view kSegmentParts[] = {"segment 1", "segment 2", "segment 3", "segment 4",
                                              "segment 5", "segment 6", "segment 7", "segment 8"};
// PatternOf indexes the table by segment number, so a larger kSegmentCount needs new names here.
// RunTitle reads the number back from the name's ninth character, which holds one digit only.
static_assert(std::size(kSegmentParts) == kSegmentCount);

void AddExact(std::vector<PatternByte>& out, std::string_view part, const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back({p[i], false, false, part, i + 1});
}

// The value 0 is a filler that Disagreement does not compare while any is set. Positions restart
// at 1 with each call, so a second [BCC] in a tail counts from 1 again.
void AddAny(std::vector<PatternByte>& out, std::string_view part, int n, bool text = false) {
    for (int i = 0; i < n; ++i)
        out.push_back({0, true, text, part, i + 1});
}

std::vector<PatternByte> PatternOf(const FrameRecord& r) {
    std::vector<PatternByte> out;
    const uint8_t* header = r.Header();
    // A header that fills all kHeadTailSize bytes has no EndMarker, so the length has to stop the
    // loop as well.
    for (int i = 0; i < kHeadTailSize && header[i] != EndMarker; ++i)
        out.push_back({header[i], false, false, "header", i + 1});
    for (int k = 0; k < kSegmentCount; ++k) {
        const std::string_view part = kSegmentParts[k];
        const int size = r.SegmentSize(k);
        switch (static_cast<SegmentType>(r.SegmentTypeCode(k))) {
            case SegmentType::ConstAscii:
            case SegmentType::ConstHex:
                // The cap keeps a stored size above kSegmentDataSize from reading past the
                // segment's data.
                AddExact(out, part, r.SegmentData(k), std::min(size, kSegmentDataSize));
                break;
            case SegmentType::ArrayNone:
                AddAny(out, part, size);
                break;
            case SegmentType::ArrayConvert:
                AddAny(out, part, 2 * size, true);
                break;
            // None and unknown codes add no byte, so the next part follows directly.
            default:
                break;
        }
    }
    const uint8_t* tail = r.Tail();
    const int bccBytes = r.Bcc().dataType == 1 ? 2 : 1;
    // Counts bytes on the line, not tail items: in a tail of 03 [BCC] 0D with an ASCII BCC, 03 is
    // tail byte 1, the check takes two places, and 0D is tail byte 4.
    int position = 0;
    for (int i = 0; i < kHeadTailSize && tail[i] != EndMarker; ++i) {
        if (tail[i] == BccMarker) {
            AddAny(out, "tail BCC", bccBytes, bccBytes == 2);
            position += bccBytes;
            continue;
        }
        out.push_back({tail[i], false, false, "tail", ++position});
    }
    return out;
}

std::string Hex(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

bool DirectionFits(uint16_t frameDirection, MatchDirection direction) {
    if (direction == MatchDirection::Transmitted)
        return frameDirection == 1;
    if (direction == MatchDirection::Received)
        return frameDirection == 2;
    return true;
}

// -1 when the bytes are the frame, else how many agreed before it failed.
// No text is made here: a row is tried against every frame.
int32_t Disagreement(const std::vector<PatternByte>& pattern, const uint8_t* bytes, int32_t count) {
    const int32_t expected = static_cast<int32_t>(pattern.size());
    const int32_t common = std::min(count, expected);
    for (int32_t i = 0; i < common; ++i) {
        const PatternByte& p = pattern[i];
        if (!p.any && bytes[i] != p.value)
            return i;
    }
    // When the shared bytes agree, the length decides: a row of 5 bytes gives 5 against a frame of
    // 7, 3 against a frame of 3, and -1 against a frame of 5.
    return count == expected ? -1 : common;
}

// Where frame n failed, for a row that Disagreement found not to be it.
FrameMiss DescribeMiss(const std::vector<PatternByte>& pattern, int n, const uint8_t* bytes,
                       int32_t count) {
    const std::string frame = "frame " + std::to_string(n);
    // The row must have missed this frame: for a match this is -1, which would pass the test below
    // and index before both arrays.
    const int32_t at = Disagreement(pattern, bytes, count);
    const int32_t expected = static_cast<int32_t>(pattern.size());
    if (at < std::min(count, expected)) {
        const PatternByte& p = pattern[at];
        return {n, at,
                std::string(p.part) + " byte " + std::to_string(p.position) + " is " +
                    Hex(bytes[at]) + ", " + frame + " expects " + Hex(p.value)};
    }
    if (count < expected) {
        const PatternByte& p = pattern[count];
        return {n, count,
                "the row ends after " + std::to_string(count) + " bytes, " + frame + " expects " +
                    std::to_string(expected) + " (" + std::string(p.part) + " byte " +
                    std::to_string(p.position) + " is missing)"};
    }
    return {n, expected,
            "the row has " + std::to_string(count) + " bytes, " + frame + " ends after " +
                std::to_string(expected)};
}

}  // namespace

FrameLayouts::FrameLayouts(const Image& document) : document_(document) {
    for (int n = 0; n < kFrameCount; ++n) {
        const FrameRecord r = FrameRecord::From(document_, n);
        // Undefined records are skipped, so an index into layouts_ is not a frame number; each
        // layout carries its own.
        if (r.IsDefined())
            layouts_.push_back({n, r.Direction(), PatternOf(r)});
    }
}

FrameMatchResult FrameLayouts::Match(const uint8_t* bytes, int32_t count,
                                     MatchDirection direction) const {
    FrameMatchResult result;
    const Layout* nearest = nullptr;
    // Starting below 0 lets a frame that failed on its first byte still become the nearest. The
    // strict comparison below keeps the earlier frame when two agree equally long.
    int32_t nearestAgreed = -1;
    for (const Layout& layout : layouts_) {
        if (!DirectionFits(layout.direction, direction))
            continue;
        const int32_t agreed = Disagreement(layout.bytes, bytes, count);
        if (agreed < 0) {
            result.frames.push_back(layout.frame);
        } else if (agreed > nearestAgreed) {
            nearest = &layout;
            nearestAgreed = agreed;
        }
    }
    if (!result.Matched() && nearest)
        result.nearestMiss = DescribeMiss(nearest->bytes, nearest->frame, bytes, count);
    return result;
}

FrameMatchResult MatchFrame(const Image& document, const uint8_t* bytes, int32_t count,
                            MatchDirection direction) {
    return FrameLayouts(document).Match(bytes, count, direction);
}

std::string FrameLabel(const Image& document, int frame) {
    return std::to_string(frame) + " " + FrameRecord::From(document, frame).Name();
}

std::string FrameColumnText(const Image& document, const FrameMatchResult& result) {
    std::string text;
    for (int n : result.frames)
        text += (text.empty() ? "" : ", ") + FrameLabel(document, n);
    return text;
}

std::string FrameMatchDetail(const Image& document, const FrameMatchResult& result) {
    if (result.Matched())
        return (result.frames.size() == 1 ? "frame " : "frames ") +
               FrameColumnText(document, result);
    // Match leaves this at -1 only when no layout had the wanted direction, since a layout that is
    // tried either matches or becomes a nearest miss.
    if (result.nearestMiss.frame < 0)
        return "no frame: the document defines none of this direction";
    return "no frame: " + result.nearestMiss.where;
}

}  // namespace velk
