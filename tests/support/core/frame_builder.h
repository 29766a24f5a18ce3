#pragma once

// Frames of a test document in a few lines: a record starts as a new
// document's and takes what the test gives (header, segments, tail, BCC).

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/frame_file.h"
#include "document/frame_record.h"

namespace velk::test {

struct SegmentSpec {
    SegmentType type = SegmentType::None;
    std::string data = {};  // text, bytes or array name
    uint16_t size = 0;
};

struct FrameSpec {
    std::string name = {};
    uint16_t direction = 1;
    std::vector<uint8_t> header = {};
    std::vector<SegmentSpec> segments = {};  // slot k = segments[k]; None leaves a slot unused
    std::vector<uint8_t> tail = {};          // BccMarker for the BCC item
    uint8_t bccRule = 1;
    uint8_t bccDataType = 1;
    std::string bccRange = "H[1]~T[0]";  // stored as the BCC dialog parses it
    uint8_t maskOperator = 1;            // a new frame's: '&' ff
    std::string immediateResponse = {};
};

inline HeadTailBytes HeadTail(const std::vector<uint8_t>& bytes) {
    HeadTailBytes b;
    b.fill(EndMarker);
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
    return b;
}

// The 9 range bytes of a text like H[1]~T[0] (one-digit or longer indices).
inline BccRange RangeBytes(const std::string& text) {
    BccRange r;
    const size_t close = text.find(']');
    const size_t close2 = text.find(']', close + 1);
    r.bytes[0] = static_cast<uint8_t>(text[0]);
    r.bytes[1] = '[';
    r.bytes[2] = static_cast<uint8_t>(std::stoi(text.substr(2, close - 2)));
    r.bytes[3] = ']';
    r.bytes[4] = '~';
    r.bytes[5] = static_cast<uint8_t>(text[close + 2]);
    r.bytes[6] = '[';
    r.bytes[7] = static_cast<uint8_t>(std::stoi(text.substr(close + 4, close2 - close - 4)));
    r.bytes[8] = ']';
    return r;
}

inline void DefineFrame(Image& image, int n, const FrameSpec& f) {
    SetNewFrameRecord(image, n);
    FrameRecord r = FrameRecord::From(image, n);
    r.SetName(f.name);
    r.SetDirection(f.direction);
    r.SetHeader(HeadTail(f.header));
    r.SetTail(HeadTail(f.tail));
    for (size_t k = 0; k < f.segments.size(); ++k) {
        const int s = static_cast<int>(k);
        r.SetSegmentType(s, f.segments[k].type);
        std::memset(r.SegmentData(s), 0, kSegmentDataSize);
        std::memcpy(r.SegmentData(s), f.segments[k].data.data(),
                    std::min<size_t>(f.segments[k].data.size(), kSegmentDataSize));
        r.SetSegmentSize(s, f.segments[k].size);
        r.SetSegmentNumber(s, 0);
    }
    BccSettings bcc = r.Bcc();
    bcc.rule = f.bccRule;
    bcc.dataType = f.bccDataType;
    bcc.range = RangeBytes(f.bccRange);
    bcc.maskOperator = f.maskOperator;
    r.SetBcc(bcc);
    r.SetImmediateResponse(f.immediateResponse);
    r.StoreTo(image, n);
}

// A new document's image with the frames given, at their indices.
inline Image DocumentOf(const std::vector<std::pair<int, FrameSpec>>& frames, int channel = 232) {
    Image image;
    ResetToDefaults(image);
    image.SetU16(doc::kChannel, static_cast<uint16_t>(channel));
    for (const auto& [n, f] : frames)
        DefineFrame(image, n, f);
    return image;
}

// The image as a frame file (the channel word without a port factor).
inline void WriteImage(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), kImageSize);
}

}  // namespace velk::test
