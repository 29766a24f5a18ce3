/*
 * Holds one frame record as raw bytes and turns parts of it into typed values and back.
 * FrameRecord copies a record out of an Image, its accessors read and write that copy at the
 * offsets in rec, and StoreTo writes it back; until then the image is unchanged. BccSettings
 * mirrors the stored block-check bytes, and EditorBccState is the form the segment editor works on
 * until ToSettings. Setters touch just their own field, so the segment and array counts do not
 * follow a change of segments. Frame numbers, segment indexes and offsets must be in range before
 * the call.
 */
#pragma once

// One frame record of the document (376 bytes) and its parts: segments,
// block-check settings, the editor's working copy of them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/frame_document.h"
#include "document/notation.h"

namespace velk {

// The 16-bit code stored in a segment. A record can hold a value without a name here, such as 6,
// so readers pass on the raw number.
enum class SegmentType : uint16_t {
    None = 0,
    ConstAscii = 1,
    ArrayConvert = 2,
    ArrayNone = 3,
    ArrayUnset = 4,  // only while the editor examines its input
    ConstHex = 5,
    ConstUnset = 7,  // only while the editor examines its input
};

// Takes the raw code because a record may hold any value. ArrayUnset (4) does not count as an
// array here.
inline bool IsArrayType(uint16_t t) {
    return t == static_cast<uint16_t>(SegmentType::ArrayConvert) ||
           t == static_cast<uint16_t>(SegmentType::ArrayNone);
}

inline constexpr int kSegmentCount = 8;
// Number, type, data and size: 2 + 2 + 32 + 2 = 38.
inline constexpr int kSegmentSize = 38;
inline constexpr int kSegmentDataSize = 32;
inline constexpr int kNameFieldSize = 16;
inline constexpr int kBccSettingsSize = 16;
inline constexpr uint16_t kClearedSegmentNumber = 999;

// Offsets within a frame record.
namespace rec {
// The fields follow each other without gaps: the segments end at 32 + 8 x 38 = 336, the tail at
// 344, the block check at 360 and the last text at 376. Resizing one field moves all that come
// after it.
inline constexpr int kDirection = 0;
inline constexpr int kLink = 2;
inline constexpr int kName = 4;     // 16
inline constexpr int kHeader = 20;  // 8
inline constexpr int kSegmentCountField = 28;
inline constexpr int kArrayCount = 30;
inline constexpr int kSegments = 32;            // 8 x 38
inline constexpr int kTail = 336;               // 8
inline constexpr int kBcc = 344;                // 16
inline constexpr int kImmediateResponse = 360;  // 16
// Within a segment.
inline constexpr int kSegNumber = 0;
inline constexpr int kSegType = 2;
inline constexpr int kSegData = 4;  // 32
inline constexpr int kSegSize = 36;
}  // namespace rec

// The 9 bytes of a parsed range text such as H[1]~T[12].
struct BccRange {
    // Each index takes one byte, so a text of 10 characters such as H[1]~T[12] fits in 9: letters
    // at 0 and 5, indexes at 2 and 7.
    std::array<uint8_t, 9> bytes{};
    uint8_t StartLetter() const { return bytes[0]; }
    uint8_t StartIndex() const { return bytes[2]; }
    uint8_t EndLetter() const { return bytes[5]; }
    uint8_t EndIndex() const { return bytes[7]; }
    bool operator==(const BccRange&) const = default;
};

enum class BccRule : uint8_t {
    Default = 1,
    Sum1 = 2,
    Sum2 = 3,
    Xor1 = 4,
    Xor2 = 5,
    Mul1 = 6,
    Mul2 = 7,
    TwosComplement = 8,
};

// Rules that take a mask.
inline bool BccRuleHasMask(int rule) {
    // Sum2, Xor2 and Mul2; the parameter is an int so that a stored rule byte can be passed as it
    // is.
    return rule == 3 || rule == 5 || rule == 7;
}

// The 16 stored bytes at record offset 344.
struct BccSettings {
    uint8_t rule = 0;
    uint8_t maskOperator = 0;  // 1 '&', 2 '|', 3 '^', 0 none
    uint8_t maskValue = 0;
    uint8_t dataType = 0;  // 1 ASCII, 2 Hex
    BccRange range;
    uint8_t complement = 0;
    // Carried along so that FromBytes followed by ToBytes gives back the same 16 bytes.
    uint8_t reserved[2] = {0, 0};

    static BccSettings FromBytes(const uint8_t* p) {
        BccSettings s;
        s.rule = p[0];
        s.maskOperator = p[1];
        s.maskValue = p[2];
        s.dataType = p[3];
        // The range fills bytes 4 to 12, which puts the complement at 13, record byte 344 + 13 =
        // 357.
        std::memcpy(s.range.bytes.data(), p + 4, 9);
        s.complement = p[13];
        s.reserved[0] = p[14];
        s.reserved[1] = p[15];
        return s;
    }
    // The layout is spelled out here and in FromBytes, so both must change together. p needs room
    // for 16 bytes.
    void ToBytes(uint8_t* p) const {
        p[0] = rule;
        p[1] = maskOperator;
        p[2] = maskValue;
        p[3] = dataType;
        std::memcpy(p + 4, range.bytes.data(), 9);
        p[13] = complement;
        p[14] = reserved[0];
        p[15] = reserved[1];
    }
};

// The segment editor's working copy of a frame's block check.
struct EditorBccState {
    uint8_t rule = 0;
    uint8_t maskOperator = 0;
    uint8_t maskValue = 0;
    uint8_t dataType = 0;
    BccRange range;
    uint8_t complement = 0;  // low 4 bits of record byte 357
    // Lives in the editor only: no stored byte holds it, and ToSettings leaves it out.
    int tailItemCount = 0;   // items before [BCC] when "BCC Setting" was pressed

    static EditorBccState FromSettings(const BccSettings& s) {
        EditorBccState e;
        e.rule = s.rule;
        e.maskOperator = s.maskOperator;
        e.maskValue = s.maskValue;
        e.dataType = s.dataType;
        e.range = s.range;
        // A stored 0x13 becomes 3 here.
        e.complement = s.complement & 0x0F;
        e.tailItemCount = 0;
        return e;
    }
    // What the editor's OK stores: the complement and reserved bytes are 0.
    BccSettings ToSettings() const {
        BccSettings s;
        s.rule = rule;
        s.maskOperator = maskOperator;
        s.maskValue = maskValue;
        s.dataType = dataType;
        s.range = range;
        return s;
    }
};

// A frame record by value, with little-endian accessors.
class FrameRecord {
  public:
    static constexpr int kSize = kFrameRecordSize;

    // The array has no initializer of its own, so the zeros come from here. A new record has an
    // empty name and so counts as undefined.
    FrameRecord() { bytes_.fill(0); }
    static FrameRecord From(const Image& image, int n) {
        FrameRecord r;
        std::memcpy(r.bytes_.data(), image.data() + Image::FrameOffset(n), kSize);
        return r;
    }
    void StoreTo(Image& image, int n) const {
        std::memcpy(image.data() + Image::FrameOffset(n), bytes_.data(), kSize);
    }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    uint16_t U16(int off) const {
        // Low byte first: E7 03 reads as 0x03E7, which is 999.
        return static_cast<uint16_t>(bytes_[off] | (bytes_[off + 1] << 8));
    }
    void SetU16(int off, uint16_t v) {
        bytes_[off] = static_cast<uint8_t>(v & 0xFF);
        bytes_[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    // Stops at the first 0 byte or at the field's end, so a field filled completely, without a
    // terminator, is still read within its bounds.
    std::string Text(int off, int size) const {
        const char* p = reinterpret_cast<const char*>(bytes_.data() + off);
        size_t n = 0;
        while (n < static_cast<size_t>(size) && p[n] != 0)
            ++n;
        return std::string(p, n);
    }
    // Keeps at most size - 1 bytes to leave room for the terminator: 15 characters for a name.
    // Bytes after the terminator keep their old content, so AB written over HELLO leaves LO behind
    // it.
    void SetText(int off, int size, const std::string& t) {
        size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
        std::memcpy(bytes_.data() + off, t.data(), n);
        bytes_[off + n] = 0;
    }

    uint16_t Direction() const { return U16(rec::kDirection); }
    void SetDirection(uint16_t d) { SetU16(rec::kDirection, d); }
    uint16_t Link() const { return U16(rec::kLink); }
    void SetLink(uint16_t v) { SetU16(rec::kLink, v); }
    std::string Name() const { return Text(rec::kName, kNameFieldSize); }
    void SetName(const std::string& s) { SetText(rec::kName, kNameFieldSize, s); }
    // A frame counts as defined when its name is not empty; no other field is looked at.
    bool IsDefined() const { return bytes_[rec::kName] != 0; }
    // Points into this record, so it is valid only while the record lives, and later setters show
    // through it.
    const uint8_t* Header() const { return bytes_.data() + rec::kHeader; }
    void SetHeader(const HeadTailBytes& h) {
        std::memcpy(bytes_.data() + rec::kHeader, h.data(), kHeadTailSize);
    }
    uint16_t SegmentCount() const { return U16(rec::kSegmentCountField); }
    void SetSegmentCount(uint16_t v) { SetU16(rec::kSegmentCountField, v); }
    uint16_t ArrayCount() const { return U16(rec::kArrayCount); }
    void SetArrayCount(uint16_t v) { SetU16(rec::kArrayCount, v); }
    const uint8_t* Tail() const { return bytes_.data() + rec::kTail; }
    void SetTail(const HeadTailBytes& t) {
        std::memcpy(bytes_.data() + rec::kTail, t.data(), kHeadTailSize);
    }
    BccSettings Bcc() const { return BccSettings::FromBytes(bytes_.data() + rec::kBcc); }
    void SetBcc(const BccSettings& s) { s.ToBytes(bytes_.data() + rec::kBcc); }
    std::string ImmediateResponse() const { return Text(rec::kImmediateResponse, kNameFieldSize); }
    void SetImmediateResponse(const std::string& s) {
        SetText(rec::kImmediateResponse, kNameFieldSize, s);
    }

    // Segment k, 0..7.
    static constexpr int SegmentOffset(int k) { return rec::kSegments + kSegmentSize * k; }
    // Segment 7 starts at 32 + 38 x 7 = 298 and ends just before the tail at 336; a k of 8 would
    // land in the tail.
    uint16_t SegmentNumber(int k) const { return U16(SegmentOffset(k) + rec::kSegNumber); }
    void SetSegmentNumber(int k, uint16_t v) { SetU16(SegmentOffset(k) + rec::kSegNumber, v); }
    uint16_t SegmentTypeCode(int k) const { return U16(SegmentOffset(k) + rec::kSegType); }
    void SetSegmentType(int k, SegmentType t) {
        SetU16(SegmentOffset(k) + rec::kSegType, static_cast<uint16_t>(t));
    }
    const uint8_t* SegmentData(int k) const {
        return bytes_.data() + SegmentOffset(k) + rec::kSegData;
    }
    uint8_t* SegmentData(int k) { return bytes_.data() + SegmentOffset(k) + rec::kSegData; }
    // Ends at the first 0 byte, so data that may contain zeros has to be read through SegmentData.
    std::string SegmentText(int k) const {
        return Text(SegmentOffset(k) + rec::kSegData, kSegmentDataSize);
    }
    uint16_t SegmentSize(int k) const { return U16(SegmentOffset(k) + rec::kSegSize); }
    void SetSegmentSize(int k, uint16_t v) { SetU16(SegmentOffset(k) + rec::kSegSize, v); }

    // Compares all 376 bytes, so leftovers behind a text's terminator and reserved bytes count
    // too: two records can show the same texts and still differ.
    bool operator==(const FrameRecord& o) const { return bytes_ == o.bytes_; }

  private:
    std::array<uint8_t, kSize> bytes_;
};

}  // namespace velk
