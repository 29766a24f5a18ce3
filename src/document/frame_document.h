#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/module_format.h"

namespace velk {

inline constexpr int kFrameCount = 64;
inline constexpr int kFrameRecordSize = 376;
inline constexpr int kFramesOffset = 36;

// Offsets of the image header (the frame file's layout byte for byte).
namespace doc {
inline constexpr int kChannel = 0;
inline constexpr int kStation = 2;
inline constexpr int kMonitorEntry = 3;
inline constexpr int kLineType = 4;
inline constexpr int kCommFormat = 6;
inline constexpr int kInitCommand = 8;  // 21 bytes
inline constexpr int kResponseWait = 29;
inline constexpr int kDelayTime = 30;
inline constexpr int kCharWait = 31;
inline constexpr int kImageLength = 32;
inline constexpr int kFrameCountField = 34;
inline constexpr int kBasicParamsOffset = 2;  // bytes 2..31 travel to the module
inline constexpr int kBasicParamsSize = 30;
}  // namespace doc

// One 24100-byte image with little-endian accessors.
class Image {
  public:
    Image() { bytes_.fill(0); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    static constexpr int size() { return kImageSize; }

    uint8_t U8(int offset) const { return bytes_[offset]; }
    void SetU8(int offset, uint8_t v) { bytes_[offset] = v; }
    uint16_t U16(int offset) const {
        return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    void SetU16(int offset, uint16_t v) {
        bytes_[offset] = static_cast<uint8_t>(v & 0xFF);
        bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    // NUL-terminated text of a fixed field; stops at the field's end.
    std::string Text(int offset, int fieldSize) const;
    // Copies at most fieldSize - 1 characters and a terminator; bytes behind
    // the terminator are left as they are.
    void SetText(int offset, int fieldSize, const std::string& text);

    static constexpr int FrameOffset(int n) { return kFramesOffset + kFrameRecordSize * n; }

    bool operator==(const Image& other) const { return bytes_ == other.bytes_; }

  private:
    std::array<uint8_t, kImageSize> bytes_;
};

// The document of one channel: the state last read, written or defaulted,
// and the state being edited. Modified exactly when the two differ.
struct FrameDocument {
    Image reference;  // ReferenceImage
    Image working;    // WorkingImage
};

// Path and title of the current document; the history file holds both.
struct DocumentName {
    static constexpr int kPathSize = 260;
    static constexpr int kTitleSize = 512;
    std::array<char, kPathSize> path{};
    std::array<char, kTitleSize> title{};

    std::string Path() const;
    void SetPath(const std::string& p);
    bool IsUntitled() const { return path[0] == 0 && title[0] == 0; }
    void Clear() {
        path[0] = 0;
        title[0] = 0;
    }
};

}  // namespace velk
