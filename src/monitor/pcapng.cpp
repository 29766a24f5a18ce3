/*
 * Turns the collected frames into a pcapng byte image and parses such an image back into records.
 * When writing, options are appended to a block's own body vector, which is then padded and framed
 * by its length on both sides. When reading, one CaptureReader walks the blocks front to back; the
 * section header and interface blocks met so far decide how a packet's bytes and time stamp are
 * understood. The first error ends the read. Packet comments carry the mode and the gaps, so the
 * writer's wording and the reader's parsing must change together.
 */
#include "monitor/pcapng.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "monitor/monitor_cell_text.h"
#include "platform/input_file.h"
#include "platform/safe_save.h"

namespace velk {

namespace {

// The type's bytes 0A 0D 0D 0A are the same in both directions, so a section header is recognised
// before its byte order is known.
constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterface = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kOptEnd = 0, kOptComment = 1;
constexpr uint16_t kOptIfDescription = 3, kOptIfTsresol = 9;
constexpr uint16_t kOptEpbFlags = 2;
constexpr uint32_t kInbound = 1, kOutbound = 2;
constexpr size_t kMaxCaptureFile = 64u * 1024 * 1024;

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Padding counts from the start of the vector, so each block body is built in a vector of its own:
// 5 bytes grow to 8, and 8 stay 8.
void Pad(std::vector<uint8_t>& b) {
    while (b.size() % 4)
        b.push_back(0);
}
void PutOption(std::vector<uint8_t>& b, uint16_t code, const void* data, size_t n) {
    Put16(b, code);
    Put16(b, static_cast<uint16_t>(n));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + n);
    Pad(b);
}
void PutText(std::vector<uint8_t>& b, uint16_t code, const std::string& text) {
    PutOption(b, code, text.data(), text.size());
}
// type, total length, body, total length.
void PutBlock(std::vector<uint8_t>& out, uint32_t type, std::vector<uint8_t> body) {
    Pad(body);
    // The 12 covers the type and both length fields: a 20-byte body gives 32. The body is padded
    // first because the reader refuses a total that is not a multiple of 4.
    const uint32_t total = static_cast<uint32_t>(body.size() + 12);
    Put32(out, type);
    Put32(out, total);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, total);
}

// ReadEnhancedPacket takes the mode back out of this text by looking for "mode " and a number, so
// that part is data and not only display. A text that began with the gap prefix would be read as a
// gap instead.
std::string PacketComment(const MonitorRecord& r) {
    std::string text = MonitorDirectionText(r.Direction());
    text += std::string(text.empty() ? "" : ", ") + "mode " + std::to_string(r.Mode());
    const std::string mode = MonitorModeText(r.Mode());
    if (!mode.empty())
        text += " " + mode;
    return text + ", " + FormatTimeStamp(r.TimeStamp());
}

// Reads little- or big-endian numbers from a checked range.
struct Cursor {
    const uint8_t* p;
    bool swap;
    uint16_t U16(size_t at) const {
        return swap ? static_cast<uint16_t>(p[at] << 8 | p[at + 1])
                    : static_cast<uint16_t>(p[at] | p[at + 1] << 8);
    }
    uint32_t U32(size_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(p[at + (swap ? 3 - i : i)]) << (8 * i);
        return v;
    }
};

struct Option {
    uint16_t code;
    const uint8_t* data;
    uint16_t length;
};

// The options from body offset `from` to `end`; false when one runs past.
bool ReadOptions(const Cursor& c, size_t from, size_t end, std::vector<Option>& out) {
    size_t at = from;
    while (at + 4 <= end) {
        const uint16_t code = c.U16(at), length = c.U16(at + 2);
        if (code == kOptEnd)
            return true;
        const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
        if (at + 4 + padded > end)
            return false;
        out.push_back({code, c.p + at + 4, length});
        at += 4 + padded;
    }
    // A list may end without an end option as long as it stops exactly at the block's end; 1 to 3
    // leftover bytes count as damage.
    return at == end;
}

// The number after `key ` in text, or fallback.
int NumberAfter(const std::string& text, const std::string& key, int fallback) {
    const size_t at = text.find(key + " ");
    if (at == std::string::npos)
        return fallback;
    size_t i = at + key.size() + 1;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return fallback;
    long v = 0;
    // The bound lets v reach 999999 at most, so a long run of digits cannot overflow; the digits
    // after that are ignored.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000)
        v = v * 10 + (text[i++] - '0');
    return static_cast<int>(negative ? -v : v);
}

struct InterfaceInfo {
    uint32_t linkType = 0;
    uint8_t tsresol = 6;  // microseconds unless the interface says otherwise
};

// A time stamp at the interface's resolution in the module's 10 ms units.
uint32_t ToModuleUnits(uint64_t ts, uint8_t tsresol) {
    long double units;
    if (tsresol & 0x80) {
        // The low bits are a power of two: 0x8A means 1024 ticks a second, so 2048 ticks become
        // 200 units. Masking with 0x3F keeps the shift below 64.
        units =
            static_cast<long double>(ts) * 100 / static_cast<long double>(1ull << (tsresol & 0x3F));
    } else {
        // Powers of ten in whole numbers: 10 ms units stay exact.
        uint64_t v = ts;
        int exponent = tsresol & 0x7F;
        // Microseconds have exponent 6, so four divisions turn 9990000 into 999 units, which is
        // 9.99 s; remainders are cut off.
        for (; exponent > 2; --exponent)
            v /= 10;
        // Coarser stamps are scaled up: at exponent 0, 5 s become 500 units. Stopping at 2^40
        // avoids overflow and changes nothing, as such a value is clamped below anyway.
        for (; exponent < 2 && v < (1ull << 40); ++exponent)
            v *= 10;
        units = static_cast<long double>(v);
    }
    // Converting a larger value to uint32_t would be undefined, so it becomes the highest stamp.
    return units >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<uint32_t>(units);
}

// Starts from a new result, so a refused file hands out no records, gaps or source, even when the
// damage lies behind good packets.
CaptureReadResult Fail(CaptureReadStatus status, std::string why) {
    CaptureReadResult r;
    r.status = status;
    r.error = std::move(why);
    return r;
}

bool IsGapComment(const std::string& text) {
    return text.rfind(kCaptureGapPrefix, 0) == 0;
}

}  // namespace

// Gaps are split by row: one inside the store goes into the packet of that row, one at or past the
// row count into the section header. With 10 rows, a gap at row 9 is in the last packet and one at
// row 10 in the header.
std::vector<uint8_t> BuildPcapng(const MonitorRecordStore& store, const CaptureSource& source,
                                 const std::vector<CaptureGap>& gaps) {
    const int32_t count = store.GetCount();
    std::vector<uint8_t> out;
    std::vector<uint8_t> shb;
    Put32(shb, kByteOrderMagic);
    Put16(shb, 1);
    Put16(shb, 0);
    Put32(shb, 0xFFFFFFFF);  // section length not given
    Put32(shb, 0xFFFFFFFF);
    PutText(shb, 4, "velk-frame-editor");  // shb_userappl
    // A gap no packet follows: the capture's own comment.
    for (const CaptureGap& gap : gaps)
        if (gap.row >= count)
            PutText(shb, kOptComment, gap.text);
    Put32(shb, 0);  // opt_endofopt
    PutBlock(out, kSectionHeader, std::move(shb));

    std::vector<uint8_t> idb;
    Put16(idb, static_cast<uint16_t>(kPcapngLinkTypeUser0));
    Put16(idb, 0);
    Put32(idb, MonitorRecord::kMaxData);  // snap length
    PutText(idb, kOptIfDescription,
            "Velk I/F slot " + std::to_string(source.slot) + " channel " +
                std::to_string(source.channel) + " version " +
                std::to_string(source.moduleVersion));
    // One tick is the module's own unit, so stamps are written unchanged and ToModuleUnits gives
    // them back as they were.
    const uint8_t tsresol = 2;
    PutOption(idb, kOptIfTsresol, &tsresol, 1);
    Put32(idb, 0);
    PutBlock(out, kInterface, std::move(idb));

    for (int32_t i = 0; i < count; ++i) {
        const MonitorRecord r = store.Get(i);
        const uint32_t length = static_cast<uint32_t>(r.RenderedLength());
        std::vector<uint8_t> epb;
        Put32(epb, 0);  // interface 0
        Put32(epb, 0);  // time stamp, high word: a u32 of 10 ms fits in the low one
        Put32(epb, r.TimeStamp());
        // Captured length, then original length. Both get the clamped one, so a record whose
        // Size() is above 512 comes back with 512.
        Put32(epb, length);
        Put32(epb, length);
        epb.insert(epb.end(), r.Data(), r.Data() + length);
        Pad(epb);
        const uint32_t flags = r.Direction() == 1 ? kOutbound : kInbound;
        uint8_t flagBytes[4];
        for (int b = 0; b < 4; ++b)
            flagBytes[b] = static_cast<uint8_t>(flags >> (8 * b));
        PutOption(epb, kOptEpbFlags, flagBytes, 4);
        PutText(epb, kOptComment, PacketComment(r));
        for (const CaptureGap& gap : gaps)
            if (gap.row == i)
                PutText(epb, kOptComment, gap.text);
        Put32(epb, 0);
        PutBlock(out, kEnhancedPacket, std::move(epb));
    }
    return out;
}

std::string CaptureWriteFailedText(const std::string& path, const std::string& reason) {
    // The reason names the file already.
    return (reason.empty() ? "The capture could not be saved to " + path
                           : "The capture could not be saved: " + reason) +
           ".\nThe collected frames are kept; save them under another name.";
}

bool WritePcapng(const std::string& path, const MonitorRecordStore& store,
                 const CaptureSource& source, std::string* reason,
                 const std::vector<CaptureGap>& gaps) {
    const std::vector<uint8_t> bytes = BuildPcapng(store, source, gaps);
    const SaveResult saved = WriteFileReplacing(path, bytes.data(), bytes.size());
    if (!saved && reason)
        *reason = saved.text;
    return static_cast<bool>(saved);
}

namespace {

// What the block readers share while a file is read.
struct CaptureReader {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    Cursor c{nullptr, false};
    std::vector<InterfaceInfo> interfaces;
    bool sourceSeen = false;
    int packet = 0;
    CaptureReadResult result;
    // Gaps of section headers: they follow every packet.
    std::vector<std::string> trailingGaps;
};

// One block's place: its type, body [body, end) before the trailing length.
struct Block {
    size_t at;
    uint32_t type;
    size_t body, end;
};

// Empty when the block may be read; otherwise why the file is refused.
using BlockError = std::optional<CaptureReadResult>;

// A section header: byte order and version, and interfaces numbered afresh.
BlockError ReadSectionHeader(CaptureReader& r, const Block& b) {
    // 12 bytes of framing plus 16 of fixed fields. The block's own length cannot be read before
    // the byte order is known, so the check is against the rest of the file.
    if (r.size - b.at < 28)
        return Fail(CaptureReadStatus::BadFile, "the section header is cut off");
    // Read as little-endian whatever the last section used; the magic of a big-endian section then
    // shows as 0x4D3C2B1A.
    const uint32_t magic = Cursor{r.bytes, false}.U32(b.at + 8);
    if (magic == kByteOrderMagic)
        r.c.swap = false;
    else if (magic == 0x4D3C2B1A)
        r.c.swap = true;
    else
        return Fail(CaptureReadStatus::NotMine, "not a pcapng file (byte-order magic)");
    if (r.c.U16(b.at + 12) != 1)
        return Fail(CaptureReadStatus::NotMine, "a pcapng version this reader does not know");
    // Packets number their interfaces within their own section; keeping the old list would tie
    // them to the wrong link type and resolution.
    r.interfaces.clear();
    return std::nullopt;
}

// The section header's comments, once its length is known to fit.
BlockError ReadSectionComments(CaptureReader& r, const Block& b) {
    // magic, version, section length: 16 bytes before the options.
    std::vector<Option> options;
    if (!ReadOptions(r.c, b.body + 16, b.end, options))
        return Fail(CaptureReadStatus::BadFile, "a section header option runs past its block");
    for (const Option& o : options) {
        if (o.code != kOptComment)
            continue;
        std::string text(reinterpret_cast<const char*>(o.data), o.length);
        // Held back until all blocks are read, as the row of such a gap is the final record count.
        // Other comments are ignored.
        if (IsGapComment(text))
            r.trailingGaps.push_back(std::move(text));
    }
    return std::nullopt;
}

// An interface: its link type, time resolution and, from the first monitor
// interface, where the frames were seen.
BlockError ReadInterface(CaptureReader& r, const Block& b) {
    if (b.end - b.body < 8)
        return Fail(CaptureReadStatus::BadFile, "an interface block is too short");
    InterfaceInfo info;
    info.linkType = r.c.U16(b.body);
    std::vector<Option> options;
    if (!ReadOptions(r.c, b.body + 8, b.end, options))
        return Fail(CaptureReadStatus::BadFile, "an interface option runs past its block");
    for (const Option& o : options) {
        // The length test keeps an empty option from reading data[0]; without the option the
        // default resolution stays.
        if (o.code == kOptIfTsresol && o.length >= 1)
            info.tsresol = o.data[0];
        // The first matching description wins, also across sections. Any other description is
        // passed over and leaves the defaults of CaptureSource.
        if (o.code == kOptIfDescription && !r.sourceSeen) {
            const std::string d(reinterpret_cast<const char*>(o.data), o.length);
            if (d.rfind("Velk I/F ", 0) == 0) {
                r.result.source.slot = NumberAfter(d, "slot", 0);
                r.result.source.channel = NumberAfter(d, "channel", 232);
                r.result.source.moduleVersion = NumberAfter(d, "version", -1);
                r.sourceSeen = true;
            }
        }
    }
    r.interfaces.push_back(info);
    return std::nullopt;
}

// An enhanced packet: one monitored frame, its direction from the flags and
// its mode from the comment.
BlockError ReadEnhancedPacket(CaptureReader& r, const Block& b) {
    const std::string packet = "packet " + std::to_string(++r.packet);
    if (b.end - b.body < 20)
        return Fail(CaptureReadStatus::BadFile, packet + " is too short");
    const uint32_t id = r.c.U32(b.body);
    if (id >= r.interfaces.size())
        return Fail(CaptureReadStatus::BadFile,
                    packet + " names interface " + std::to_string(id) + ", which is not defined");
    const InterfaceInfo& info = r.interfaces[id];
    // Tested at the packet and not at the interface, so a foreign interface without packets does
    // not get the file refused.
    if (info.linkType != kPcapngLinkTypeUser0)
        return Fail(CaptureReadStatus::NotMine, "not a monitor capture (link type " +
                                                    std::to_string(info.linkType) + ", not 147)");
    const uint64_t ts = static_cast<uint64_t>(r.c.U32(b.body + 4)) << 32 | r.c.U32(b.body + 8);
    const uint32_t captured = r.c.U32(b.body + 12);
    const size_t padded = (static_cast<size_t>(captured) + 3) & ~size_t{3};
    // Subtracting 20 cannot wrap after the test above. captured is also compared unrounded, since
    // rounding 0xFFFFFFFE up would wrap to 0 where size_t has 32 bits.
    if (captured > b.end - b.body - 20 || padded > b.end - b.body - 20)
        return Fail(CaptureReadStatus::BadFile, packet + " claims more bytes than its block");
    if (captured > static_cast<uint32_t>(MonitorRecord::kMaxData))
        return Fail(CaptureReadStatus::BadFile, packet + " holds " + std::to_string(captured) +
                                                    " bytes, a monitored frame at most 512");
    std::vector<Option> options;
    if (!ReadOptions(r.c, b.body + 20 + padded, b.end, options))
        return Fail(CaptureReadStatus::BadFile, "an option of " + packet + " runs past its block");
    MonitorRecord record;
    std::memcpy(record.Data(), r.bytes + b.body + 20, captured);
    record.SetSize(static_cast<uint16_t>(captured));
    record.SetTimeStamp(ToModuleUnits(ts, info.tsresol));
    for (const Option& o : options) {
        if (o.code == kOptEpbFlags && o.length == 4) {
            // The option's bytes follow the section's byte order, hence the same swap. The low two
            // bits hold the direction; without this option the record stays at 0, received.
            const uint32_t flags = Cursor{o.data, r.c.swap}.U32(0);
            record.SetDirection((flags & 3) == kOutbound ? 1 : 0);
        }
        if (o.code == kOptComment) {
            std::string comment(reinterpret_cast<const char*>(o.data), o.length);
            // records does not hold this packet yet, so its size is this packet's row: a gap noted
            // in the sixth packet gets row 5.
            if (IsGapComment(comment))
                r.result.gaps.push_back(
                    {static_cast<int32_t>(r.result.records.size()), std::move(comment)});
            else
                record.SetMode(static_cast<uint16_t>(NumberAfter(comment, "mode", 0)));
        }
    }
    r.result.records.push_back(record);
    return std::nullopt;
}

// The block at `at` with its lengths checked; a section header is read
// first, as it sets the byte order its own length is read in.
BlockError NextBlock(CaptureReader& r, size_t at, Block& b) {
    if (r.size - at < 12)
        return Fail(CaptureReadStatus::BadFile,
                    "a block at byte " + std::to_string(at) + " is cut off");
    b.at = at;
    b.type = r.c.U32(at);
    if (b.type == kSectionHeader)
        if (BlockError e = ReadSectionHeader(r, b))
            return e;
    const uint32_t total = r.c.U32(at + 4);
    // A total of at least 12 keeps end from falling before body and moves the reader forward; the
    // last test keeps the trailing length inside the buffer.
    if (total < 12 || total % 4 != 0 || total > r.size - at)
        return Fail(CaptureReadStatus::BadFile, "the block at byte " + std::to_string(at) +
                                                    " gives the length " + std::to_string(total));
    if (b.type == kSectionHeader && total < 28)
        return Fail(CaptureReadStatus::BadFile, "the section header is too short");
    if (r.c.U32(at + total - 4) != total)
        return Fail(CaptureReadStatus::BadFile,
                    "the block at byte " + std::to_string(at) + " ends with another length");
    b.body = at + 8;
    b.end = at + total - 4;
    return std::nullopt;
}

}  // namespace

CaptureReadResult ReadPcapng(const uint8_t* bytes, size_t size) {
    if (size < 12 || !bytes)
        return Fail(CaptureReadStatus::NotMine, "not a pcapng file (too short)");
    CaptureReader r;
    r.bytes = bytes;
    r.size = size;
    r.c = Cursor{bytes, false};
    // With a section header first, the byte order is set before any other kind of block is read.
    if (r.c.U32(0) != kSectionHeader)
        return Fail(CaptureReadStatus::NotMine, "not a pcapng file");
    // Blocks of other types are skipped.
    for (size_t at = 0; at < size;) {
        Block b{};
        if (BlockError e = NextBlock(r, at, b))
            return std::move(*e);
        BlockError e;
        if (b.type == kSectionHeader)
            e = ReadSectionComments(r, b);
        else if (b.type == kInterface)
            e = ReadInterface(r, b);
        else if (b.type == kEnhancedPacket)
            e = ReadEnhancedPacket(r, b);
        if (e)
            return std::move(*e);
        // end stops at the trailing length, so 4 more bytes reach the next block.
        at = b.end + 4;
    }
    for (std::string& text : r.trailingGaps)
        r.result.gaps.push_back({static_cast<int32_t>(r.result.records.size()), std::move(text)});
    r.result.status = CaptureReadStatus::Ok;
    // result is a member and not a local variable, so without the move its vectors would be
    // copied.
    return std::move(r.result);
}

CaptureReadResult ReadPcapngFile(const std::string& path) {
    const InputRead read = ReadInputFile(path, kMaxCaptureFile, Oversize::Refuse);
    if (!read)
        return Fail(CaptureReadStatus::BadFile, "cannot be read: " + read.error);
    return ReadPcapng(read.bytes->data(), read.bytes->size());
}

}  // namespace velk
