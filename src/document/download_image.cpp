/*
 * Turns the working image's frame records into the compact download image and back. Going out, the
 * immediate responses are checked, then links, counts and segment numbers are computed inside the
 * given image, and only then are its defined frames packed and written, since packing copies those
 * computed fields. Coming in, the records are cleared, the packed entries are stored from record 0
 * on, and the segments are normalised. Both directions share one entry layout: a 32-byte head, the
 * used segments and a 40-byte tail.
 */
#include "document/download_image.h"

#include <cstdio>
#include <cstring>

#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "res/string_table.h"

namespace velk {

namespace {

std::string FrameCaption(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, download_text::kCaptionFormat, i + 1);
    return buf;
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, int n) {
    out.insert(out.end(), p, p + n);
}

}  // namespace

// Works on copies of the records. A target is the first record with that name; the caption numbers
// the frame that asks for the response, not the target, and counts from 1, so record 0 is reported
// as frame 1.
bool CheckImmediateResponses(const Image& image, platform::Shell& shell,
                             platform::WindowRef owner) {
    std::array<FrameRecord, kFrameCount> frames;
    for (int i = 0; i < kFrameCount; ++i)
        frames[i] = FrameRecord::From(image, i);

    for (int i = 0; i < kFrameCount; ++i) {
        std::string target = frames[i].ImmediateResponse();
        if (target.empty())
            continue;
        int j = 0;
        while (j < kFrameCount && frames[j].Name() != target)
            ++j;
        if (j == kFrameCount) {
            shell.Message(owner, download_text::kNoTarget, FrameCaption(i),
                          platform::Icon::Information);
            return false;
        }
        for (int k = 0; k < kSegmentCount; ++k) {
            if (frames[j].SegmentTypeCode(k) == static_cast<uint16_t>(SegmentType::ArrayNone)) {
                shell.Message(owner, download_text::kArrayInResponse, FrameCaption(i),
                              platform::Icon::Information);
                return false;
            }
        }
    }
    return true;
}

// offset walks the packed image as DownloadImageBytes lays it out, so a link is the position where
// the next entry begins. Two frames without segments: 4 + 32 + 40 = 76 goes into the first link,
// 148 into the second, which the end resets to 0; the length word becomes 146.
void ComputeImageLinks(Image& image) {
    int offset = kDownloadHeaderSize;
    int count = 0;
    int last = 0;
    for (int i = 0; i < kFrameCount; ++i) {
        FrameRecord r = FrameRecord::From(image, i);
        if (!r.IsDefined())
            continue;
        last = i;
        ++count;
        offset += 32;
        uint16_t used = 0, arrays = 0;
        for (int k = 0; k < kSegmentCount; ++k) {
            uint16_t type = r.SegmentTypeCode(k);
            if (type == static_cast<uint16_t>(SegmentType::None))
                continue;
            // The slot number must travel with the segment, because packing leaves empty slots
            // out; ParseFrameImage finds the slot again by it.
            r.SetSegmentNumber(k, static_cast<uint16_t>(k));
            ++used;
            if (IsArrayType(type))
                ++arrays;
            offset += kSegmentSize;
        }
        r.SetSegmentCount(used);
        r.SetArrayCount(arrays);
        offset += 40;
        r.SetLink(static_cast<uint16_t>(offset));
        r.StoreTo(image, i);
    }
    // A link of 0 ends the chain. With no defined frame last is still 0, so record 0 gets the zero
    // link, the length becomes 2 and the count 0.
    FrameRecord lastRecord = FrameRecord::From(image, last);
    lastRecord.SetLink(0);
    lastRecord.StoreTo(image, last);
    image.SetU16(doc::kImageLength, static_cast<uint16_t>(offset - 2));
    image.SetU16(doc::kFrameCountField, static_cast<uint16_t>(count));
}

std::vector<uint8_t> DownloadImageBytes(const Image& image) {
    std::vector<uint8_t> out;
    out.reserve(kDownloadHeaderSize + kFrameCount * kFrameRecordSize);
    Append(out, image.data() + doc::kImageLength, 4);
    for (int i = 0; i < kFrameCount; ++i) {
        const int frame = Image::FrameOffset(i);
        const uint8_t* r = image.data() + frame;
        if (r[rec::kName] == 0)
            continue;
        Append(out, r, rec::kSegments);  // direction .. array count
        for (int k = 0; k < kSegmentCount; ++k) {
            const int seg = FrameRecord::SegmentOffset(k);
            if (image.U16(frame + seg + rec::kSegType) != 0)
                Append(out, r + seg, kSegmentSize);
        }
        Append(out, r + rec::kTail, 8 + 16 + 16);
    }
    return out;
}

// The computed links and counts stay in image even when the file cannot be written.
bool BuildDownloadImage(Image& image, platform::Shell& shell, platform::WindowRef owner,
                        const std::string& path, const SaveOptions& options) {
    if (!CheckImmediateResponses(image, shell, owner))
        return false;
    ComputeImageLinks(image);
    std::vector<uint8_t> bytes = DownloadImageBytes(image);
    if (!WriteFileReplacing(path, bytes.data(), bytes.size(), options)) {
        shell.Message(owner, res::LoadString(res::str::kNoMemory),
                      std::string(res::LoadString(res::str::kSystemError)),
                      platform::Icon::Information);
        return false;
    }
    return true;
}

bool BuildDownloadImage(DocumentState& doc, platform::Shell& shell, platform::WindowRef owner,
                        const std::string& path) {
    return BuildDownloadImage(doc.document.working, shell, owner, path);
}

bool BuildDownloadImage(DocumentState& doc, platform::Shell& shell, platform::WindowRef owner) {
    SaveOptions own;
    own.replaceLinks = true;
    return BuildDownloadImage(doc.document.working, shell, owner,
                              ProgramFolderPath(doc.folders, kDownloadFileName), own);
}

namespace {

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Record n of the working image cleared the way a frame read does it: only
// the named bytes change.
void ClearForRead(Image& image, int n) {
    const int r = Image::FrameOffset(n);
    image.SetU16(r + rec::kDirection, 1);
    image.SetU16(r + rec::kLink, 0);
    image.SetU8(r + rec::kName, 0);
    image.SetU8(r + rec::kHeader, EndMarker);
    image.SetU16(r + rec::kSegmentCountField, 0);
    image.SetU16(r + rec::kArrayCount, 0);
    for (int k = 0; k < kSegmentCount; ++k) {
        const int s = r + FrameRecord::SegmentOffset(k);
        image.SetU16(s + rec::kSegNumber, kClearedSegmentNumber);
        image.SetU16(s + rec::kSegType, 0);
        image.SetU16(s + rec::kSegSize, 0);
        image.SetU8(s + rec::kSegData, 0);
    }
    image.SetU8(r + rec::kTail, EndMarker);
    image.SetU8(r + rec::kBcc, 1);  // BCC rule
    image.SetU8(r + rec::kImmediateResponse, 0);
}

constexpr int kEntryHead = 32;  // direction .. array count, as in the record
constexpr int kEntryTail = 40;  // tail, block check, immediate response

// Bounded by the buffer's fixed size and the record count, not by the received length word, which
// is only copied. Frames fill the records without gaps: frames packed from records 0 and 5 come
// back in records 0 and 1.
void ParseFrameImage(Image& doc, const uint8_t* image) {
    const int limit = kImageSize;
    const uint16_t imageLength = Word(image);
    const uint16_t frameCount = Word(image + 2);
    int pos = kDownloadHeaderSize;
    int stored = 0;
    while (stored < frameCount && stored < kFrameCount) {
        if (pos + kEntryHead > limit)
            break;
        const int segments = Word(image + pos + rec::kSegmentCountField);
        // The whole entry is measured before a byte of it is copied, so a false segment count
        // cannot lead the copies past the buffer, and a cut-off frame leaves its record cleared.
        const int entry = kEntryHead + kSegmentSize * segments + kEntryTail;
        if (pos + entry > limit)
            break;  // announces more than the image holds

        const int r = Image::FrameOffset(stored);
        std::memcpy(doc.data() + r, image + pos, kEntryHead);
        int p = pos + kEntryHead;
        int used = 0;
        for (int i = 0; i < segments; ++i, p += kSegmentSize) {
            const int n = Word(image + p);
            if (n >= kSegmentCount)
                continue;  // no such segment slot
            const int s = r + FrameRecord::SegmentOffset(n);
            // A number that comes twice overwrites its slot and counts once: segments numbered 2,
            // 2 and 3 give used = 2, which replaces the count copied with the head.
            if (doc.U16(s + rec::kSegNumber) != n)
                ++used;
            std::memcpy(doc.data() + s, image + p, kSegmentSize);
        }
        doc.SetU16(r + rec::kSegmentCountField, static_cast<uint16_t>(used));
        // p has stepped over the skipped segments too, so it stands at the tail.
        std::memcpy(doc.data() + r + rec::kTail, image + p, kEntryTail);
        pos = p + kEntryTail;
        ++stored;
    }
    doc.SetU16(doc::kImageLength, imageLength);
    doc.SetU16(doc::kFrameCountField, static_cast<uint16_t>(stored));
}

}  // namespace

// Clearing must come first: parsing touches only the records and slots the image names, and it
// recognises a repeated segment by the cleared numbers.
void ReadDownloadImage(Image& working, const uint8_t* image) {
    working.SetU16(doc::kImageLength, 0);
    working.SetU16(doc::kFrameCountField, 0);
    for (int n = 0; n < kFrameCount; ++n)
        ClearForRead(working, n);
    ParseFrameImage(working, image);
    NormaliseSegments(working);
}

}  // namespace velk
