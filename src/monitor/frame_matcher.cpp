/*
 * Finds which of a document's frames a captured row can be, comparing the whole row byte by byte.
 * MatchRecord works out the direction and calls MatchFrame, which has PatternOf lay out each
 * defined frame of that direction as a flat pattern and TryFrame compare it with the row. The
 * result holds every frame that fits or, if none does, the miss that got furthest. The text
 * functions at the end word that result; frame numbers count from 0 inside and from 1 in texts.
 */
#include "monitor/frame_matcher.h"

#include <algorithm>
#include <cstdio>

#include "document/frame_record.h"
#include "document/notation.h"

namespace velk {

namespace {

// One byte of a frame as it travels: exact, or any value.
struct PatternByte {
    uint8_t value = 0;
    bool any = false;
    std::string part;  // "header", "segment 2", "tail", "tail BCC"
    int position = 0;  // 1-based within the part
};

void AddExact(std::vector<PatternByte>& out, const std::string& part, const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back({p[i], false, part, i + 1});
}

void AddAny(std::vector<PatternByte>& out, const std::string& part, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back({0, true, part, i + 1});
}

std::vector<PatternByte> PatternOf(const FrameRecord& r) {
    std::vector<PatternByte> out;
    const uint8_t* header = r.Header();
    // The header ends at its first EndMarker or after kHeadTailSize bytes, so one that starts with
    // the marker adds nothing.
    for (int i = 0; i < kHeadTailSize && header[i] != EndMarker; ++i)
        out.push_back({header[i], false, "header", i + 1});
    for (int k = 0; k < kSegmentCount; ++k) {
        const std::string part = "segment " + std::to_string(k + 1);
        const int size = r.SegmentSize(k);
        switch (static_cast<SegmentType>(r.SegmentTypeCode(k))) {
            case SegmentType::ConstAscii:
            case SegmentType::ConstHex:
                // The cap keeps the read within kSegmentDataSize bytes even when the record states
                // a larger size.
                AddExact(out, part, r.SegmentData(k), std::min(size, kSegmentDataSize));
                break;
            case SegmentType::ArrayNone:
                AddAny(out, part, size);
                break;
            case SegmentType::ArrayConvert:
                // A converted array takes two bytes in the row for each one of its size: size 4
                // gives 8 bytes of any value.
                AddAny(out, part, 2 * size);
                break;
            default:
                break;
        }
    }
    const uint8_t* tail = r.Tail();
    const int bccBytes = r.Bcc().dataType == 1 ? 2 : 1;
    int position = 0;
    for (int i = 0; i < kHeadTailSize && tail[i] != EndMarker; ++i) {
        if (tail[i] == BccMarker) {
            AddAny(out, "tail BCC", bccBytes);
            // position counts bytes as they travel, not entries of the tail. With the tail 0x03,
            // BccMarker, 0x0D and a two-byte BCC, 0x0D is tail byte 4; the BCC bytes are numbered
            // 1 and 2 in a part of their own.
            position += bccBytes;
            continue;
        }
        out.push_back({tail[i], false, "tail", ++position});
    }
    return out;
}

std::string Hex(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Frames code their direction as 1 or 2; a frame with another value fits only MatchDirection::Any.
bool DirectionFits(uint16_t frameDirection, MatchDirection direction) {
    if (direction == MatchDirection::Transmitted)
        return frameDirection == 1;
    if (direction == MatchDirection::Received)
        return frameDirection == 2;
    return true;
}

// True on a match; otherwise miss says where it failed.
bool TryFrame(const FrameRecord& r, int n, const uint8_t* bytes, int32_t count, FrameMiss& miss) {
    const std::vector<PatternByte> pattern = PatternOf(r);
    const std::string frame = "frame " + std::to_string(n + 1);
    // The shared length is compared before the lengths are, so a wrong byte is reported ahead of a
    // row that is too short or too long.
    const int32_t common = std::min<int32_t>(count, static_cast<int32_t>(pattern.size()));
    for (int32_t i = 0; i < common; ++i) {
        const PatternByte& p = pattern[i];
        if (!p.any && bytes[i] != p.value) {
            miss = {n, i,
                    p.part + " byte " + std::to_string(p.position) + " is " + Hex(bytes[i]) + ", " +
                        frame + " expects " + Hex(p.value)};
            return false;
        }
    }
    const int32_t expected = static_cast<int32_t>(pattern.size());
    if (count < expected) {
        // count is below the pattern's size here, so it indexes the first missing byte. The row 02
        // 41 against the pattern 02 41 03 gives pattern[2] and 2 matched bytes.
        const PatternByte& p = pattern[count];
        miss = {n, count,
                "the row ends after " + std::to_string(count) + " bytes, " + frame + " expects " +
                    std::to_string(expected) + " (" + p.part + " byte " +
                    std::to_string(p.position) + " is missing)"};
        return false;
    }
    if (count > expected) {
        miss = {n, expected,
                "the row has " + std::to_string(count) + " bytes, " + frame + " ends after " +
                    std::to_string(expected)};
        return false;
    }
    return true;
}

}  // namespace

FrameMatchResult MatchFrame(const Image& document, const uint8_t* bytes, int32_t count,
                            MatchDirection direction) {
    FrameMatchResult result;
    for (int n = 0; n < kFrameCount; ++n) {
        const FrameRecord r = FrameRecord::From(document, n);
        if (!r.IsDefined() || !DirectionFits(r.Direction(), direction))
            continue;
        FrameMiss miss;
        if (TryFrame(r, n, bytes, count, miss)) {
            result.frames.push_back(n);
        } else if (result.nearestMiss.frame < 0 ||
                   miss.matchedBytes > result.nearestMiss.matchedBytes) {
            result.nearestMiss = miss;
        }
    }
    // Frames that failed before or after a match may have left a miss; clearing it means a result
    // never carries both.
    if (result.Matched())
        result.nearestMiss = FrameMiss{};
    return result;
}

FrameMatchResult MatchRecord(const Image& document, const MonitorRecord& record,
                             int moduleVersion) {
    MatchDirection direction = MatchDirection::Any;
    // Below version 3 the record's direction is not consulted and frames of both directions are
    // tried. Records code it differently from frames: 1 is transmitted in both, but received is 0
    // here and 2 in a frame.
    if (moduleVersion >= 3)
        direction = record.Direction() == 1   ? MatchDirection::Transmitted
                    : record.Direction() == 0 ? MatchDirection::Received
                                              : MatchDirection::Any;
    return MatchFrame(document, record.Data(), record.RenderedLength(), direction);
}

std::string FrameLabel(const Image& document, int frame) {
    return std::to_string(frame + 1) + " " + FrameRecord::From(document, frame).Name();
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
    // Each failed try leaves a miss with a frame number of 0 or more, so a negative one means that
    // no frame was tried.
    if (result.nearestMiss.frame < 0)
        return "no frame: the document defines none of this direction";
    return "no frame: " + result.nearestMiss.where;
}

}  // namespace velk
