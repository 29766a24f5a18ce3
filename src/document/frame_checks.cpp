/*
 * Turns the raw texts and selections of the frame editor and its BCC dialog into checked settings,
 * or into a refusal that carries the message. BuildFrameRecord works in two stages: the fields are
 * first written into a record, then rules that need the whole record are tested on it, with the
 * segment types handed from one stage to the next in a side array. The first rule broken ends the
 * work, so the order of the tests decides which message appears. The BCC half parses the range and
 * mask texts into bytes, prints them back, and merges the dialog's input into a copy of the
 * current state.
 */
#include "document/frame_checks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/notation.h"

namespace velk {

namespace {

std::string SegmentCaption(int s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, check_text::kSegmentCaption, s);
    return buf;
}

Refusal Information(const char* text, std::string caption) {
    Refusal r;
    r.text = text;
    r.caption = std::move(caption);
    r.icon = platform::Icon::Information;
    return r;
}

// A rule of segment s (1..8), "Input Error:%dth Segment".
Refusal SegmentRefusal(const char* text, int s) {
    Refusal r = Information(text, SegmentCaption(s));
    r.segment = s;
    return r;
}

// A rule of the whole frame, "Input Error".
Refusal FrameRefusal(const char* text) {
    return Information(text, check_text::kInputError);
}

Refusal ComputerLinkRefusal(const char* text) {
    return Information(text, check_text::kComputerLink);
}

// The one refusal the editor shows no message for.
Refusal LongArrayName(int s) {
    // Text and caption stay unset here; the reason travels in silentReason, and the segment number
    // still tells where the refusal arose.
    Refusal r;
    r.segment = s;
    r.silentReason = "segment " + std::to_string(s) + ": an array name takes at most " +
                     std::to_string(kSegmentDataSize - 1) + " characters";
    return r;
}

// Value of the leading decimal digits; 0 when there are none.
unsigned LeadingNumber(const std::string& text, size_t from, size_t to, unsigned modulo) {
    // The modulo is taken at each digit, so a long number wraps instead of overflowing: "70000"
    // with modulo 65536 gives 4464. Reading stops at the first character that is no digit, so a
    // sign yields 0.
    unsigned value = 0;
    for (size_t i = from; i < to && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) % modulo;
    return value;
}

// Blanks a decimal field may begin with, as the system's number reading
// skips them.
size_t LeadingBlanks(const std::string& text) {
    // For a text of blanks only the result is its size, which leaves LeadingNumber an empty
    // stretch and so the value 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

bool StartsWith(const std::string& s, const char* prefix) {
    // A text shorter than the prefix compares unequal, so no length test is needed first.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

SegmentType SegmentTypeOf(const SegmentInput& s) {
    // An unfinished choice is reported as an Unset type rather than refused here; CheckSegments
    // turns it into a message. For a constant, both options set count as unset just like neither,
    // while for an array the first option wins.
    switch (s.typeList) {
        case kTypeListConst:
            if (s.secondOption && !s.firstOption)
                return SegmentType::ConstAscii;
            if (s.firstOption && !s.secondOption)
                return SegmentType::ConstHex;
            return SegmentType::ConstUnset;
        case kTypeListArray:
            if (s.firstOption)
                return SegmentType::ArrayConvert;
            if (s.secondOption)
                return SegmentType::ArrayNone;
            return SegmentType::ArrayUnset;
        default:
            return SegmentType::None;
    }
}

std::string SegmentEditorTitle(int n) {
    // The number n counts from 0 and the title from 1, so 0 gives "The 1st Main Frame". Each
    // format must keep its single %d, since they share one call.
    const char* format = n == 0   ? "The %dst Main Frame"
                         : n == 1 ? "The %dnd Main Frame"
                         : n == 2 ? "The %drd Main Frame"
                                  : "The %dth Main Frame";
    char buf[48];
    std::snprintf(buf, sizeof buf, format, n + 1);
    return buf;
}

namespace {

using SegmentTypes = std::array<SegmentType, kSegmentCount>;

// The header field's bytes; a refusal puts the focus into the field.
Checked<HeadTailBytes> HeaderBytes(const std::string& text) {
    // An empty header is valid: it becomes a field full of end markers and skips the text check.
    if (text.empty()) {
        HeadTailBytes empty;
        empty.fill(EndMarker);
        return empty;
    }
    std::optional<Refusal> refused = CheckHeaderText(text);
    // The conversion runs only on a text that passed the check, and it may still refuse; both
    // kinds of refusal get the focus set below.
    Checked<HeadTailBytes> bytes = refused ? Checked<HeadTailBytes>(*refused) : TextToHeader(text);
    if (bytes)
        return bytes;
    Refusal focused = bytes.Refused();
    focused.focus = sg::kHeader;
    return focused;
}

// Stage A for segment k: its type, data and size into the record.
std::optional<Refusal> BuildSegment(const SegmentInput& seg, int k, SegmentType type,
                                    FrameRecord& r) {
    // The record counts segments from 0, the messages from 1.
    const int s = k + 1;
    const std::string data = seg.data.substr(0, kSegmentDataChars);
    uint8_t* field = r.SegmentData(k);
    switch (type) {
        case SegmentType::ConstAscii:
            if (data.empty())
                return SegmentRefusal(check_text::kNoConstant, s);
            // A text of exactly kSegmentDataSize characters is refused too, because the field must
            // keep one byte for the closing 0.
            if (data.size() >= kSegmentDataSize)
                return SegmentRefusal(check_text::kAsciiTooLong, s);
            // The record is zero-filled: the 0 after the text is there.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(field, data.data(), data.size());
            r.SetSegmentSize(k, static_cast<uint16_t>(data.size()));
            break;
        case SegmentType::ConstHex: {
            std::vector<uint8_t> bytes = ParseHexConstant(data);
            // No bytes means no usable hex constant, which also stands for an empty field if the
            // parser yields nothing for it.
            if (bytes.empty())
                return SegmentRefusal(check_text::kInvalidConstant, s);
            // 62 hex digits at most, so 31 bytes and the 0 byte fit.
            std::memcpy(field, bytes.data(), std::min<size_t>(bytes.size(), 31));
            // The size counts bytes, not the digits typed: "0A1B" is four digits but a size of 2.
            r.SetSegmentSize(k, static_cast<uint16_t>(std::min<size_t>(bytes.size(), 31)));
            break;
        }
        case SegmentType::ArrayConvert:
        case SegmentType::ArrayNone:
            if (data.size() >= kSegmentDataSize)
                return LongArrayName(s);
            // The record is zero-filled: the 0 after the text is there.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(field, data.data(), data.size());
            // For an array the size comes from its own field, not from the length of the name. "
            // 12x" gives 12, and "abc" gives 0, which CheckSegments refuses later.
            r.SetSegmentSize(k, static_cast<uint16_t>(LeadingNumber(
                                    seg.size, LeadingBlanks(seg.size), seg.size.size(), 65536)));
            break;
        default:
            break;
    }
    // Unset types are stored as well, with data and size left at zero; the record is not handed
    // out until CheckSegments has passed it.
    r.SetSegmentType(k, type);
    return std::nullopt;
}

// Stage A: a zero-filled record from the fields, in the fields' order.
Checked<FrameRecord> BuildRecord(const FrameEditorInput& in, SegmentTypes& types) {
    FrameRecord r;  // zero-filled
    r.SetName(in.name.substr(0, kFrameNameChars));
    // No selection (below 0) becomes direction 0, which CheckSegments refuses; selections 0 and 1
    // become directions 1 and 2.
    r.SetDirection(in.directionSelection < 0 ? 0
                                             : static_cast<uint16_t>(in.directionSelection + 1));
    Checked<HeadTailBytes> header = HeaderBytes(in.header.substr(0, kMaxHeadTailText));
    if (!header)
        return header.Refused();
    r.SetHeader(*header);
    r.SetImmediateResponse(in.immediateResponse.substr(0, kFrameNameChars));

    // Only ArrayNone segments enter the stored count. The limit in CheckSegments uses its own
    // count, which takes in converted arrays too.
    uint16_t arrayNoneCount = 0;
    for (int k = 0; k < kSegmentCount; ++k) {
        types[k] = SegmentTypeOf(in.segments[k]);
        if (std::optional<Refusal> refused = BuildSegment(in.segments[k], k, types[k], r))
            return *refused;
        if (types[k] == SegmentType::ArrayNone)
            ++arrayNoneCount;
    }
    r.SetArrayCount(arrayNoneCount);
    r.SetTail(TextToTail(in.tail.substr(0, kMaxHeadTailText)));
    r.SetBcc(in.bcc.ToSettings());
    return r;
}

// Stage B up to the frame length: name, direction, each segment's own
// rules, the array count and the length.
std::optional<Refusal> CheckSegments(const FrameRecord& r, const SegmentTypes& types) {
    if (!r.IsDefined())
        return FrameRefusal(check_text::kNoName);
    if (r.Direction() == 0)
        return FrameRefusal(check_text::kNoDirection);
    int arrays = 0;
    int length = 0;
    for (int k = 0; k < kSegmentCount; ++k) {
        // One message per segment: a missing choice comes before a missing name, and that before a
        // zero size. Segments are tested in order, so the lowest faulty one is reported.
        const char* refusal = nullptr;
        const bool isArray = IsArrayType(static_cast<uint16_t>(types[k]));
        if (types[k] == SegmentType::ArrayUnset) {
            refusal = check_text::kArrayUnset;
        } else if (types[k] == SegmentType::ConstUnset) {
            refusal = check_text::kConstUnset;
        } else if (isArray && r.SegmentText(k).empty()) {
            refusal = check_text::kNoArrayName;
        } else if (isArray && r.SegmentSize(k) == 0) {
            refusal = check_text::kInvalidArraySize;
        }
        if (refusal)
            return SegmentRefusal(refusal, k + 1);
        if (isArray)
            ++arrays;
        int size = r.SegmentSize(k);
        // A converted array takes twice its size in the frame, while the record keeps the size as
        // typed. A converted array of 10, a plain one of 5 and a 3-character constant make 20 + 5
        // + 3 = 28.
        if (types[k] == SegmentType::ArrayConvert)
            size *= 2;
        if (types[k] != SegmentType::None)
            length += size;
    }
    if (arrays > kMaxArrays)
        return FrameRefusal(check_text::kTooManyArrays);
    if (length > kMaxFrameLength)
        return FrameRefusal(check_text::kInvalidSegmentSize);
    return std::nullopt;
}

// Stage B, the arrays' names: the direction's prefix on every array first,
// then "XD1." .. "XD4." shared by every array, or XD1, XD2, ... in order.
std::optional<Refusal> CheckArrayNames(const FrameRecord& r, const SegmentTypes& types) {
    // Direction 0 would be read as "RD" here, so this must run after CheckSegments has refused it.
    const std::string p = r.Direction() == 1 ? "SD" : "RD";
    // A pass of its own, so a wrong prefix is reported before a wrong number: with "SD2" in
    // segment 1 and "RD1" in segment 3 of an "SD" frame, segment 3 is named.
    for (int k = 0; k < kSegmentCount; ++k) {
        if (IsArrayType(static_cast<uint16_t>(types[k])) &&
            !StartsWith(r.SegmentText(k), p.c_str()))
            return SegmentRefusal(check_text::kInvalidArray, k + 1);
    }
    // The first array picks the style for the rest: a non-empty shared name means the dotted
    // style, otherwise numbered holds the last number accepted.
    std::string shared;
    int numbered = 0;  // the number of the last array in the numbered style
    bool first = true;
    for (int k = 0; k < kSegmentCount; ++k) {
        if (!IsArrayType(static_cast<uint16_t>(types[k])))
            continue;
        std::string name = r.SegmentText(k);
        bool ok;
        if (name == p) {
            ok = false;
        } else if (first) {
            ok = true;
            if (name == p + "1") {
                numbered = 1;
            } else if (name == p + "1." || name == p + "2." || name == p + "3." ||
                       name == p + "4.") {
                shared = name;
            } else {
                ok = false;
            }
            first = false;
        } else if (!shared.empty()) {
            ok = name == shared;
        } else {
            // After "SD1" the next array must be "SD2": "SD1", "SD2", "SD3" passes, "SD1", "SD3"
            // is refused at the second array. Segments that are no arrays do not use up a number.
            ok = numbered < kMaxArrays && name == p + std::to_string(numbered + 1);
            ++numbered;
        }
        if (!ok)
            return SegmentRefusal(check_text::kInvalidArray, k + 1);
    }
    return std::nullopt;
}

}  // namespace

Checked<FrameRecord> BuildFrameRecord(const FrameEditorInput& in) {
    // Filled by BuildRecord and read by both checks, so the three calls must keep this order.
    SegmentTypes types{};
    Checked<FrameRecord> r = BuildRecord(in, types);
    if (!r)
        return r;
    if (std::optional<Refusal> refused = CheckSegments(*r, types))
        return *refused;
    if (std::optional<Refusal> refused = CheckArrayNames(*r, types))
        return *refused;
    return r;
}

Checked<int> BccSettingTailItems(const std::string& tailText) {
    BccInTail bcc = FindBccInTailText(tailText);
    if (!bcc.found)
        return ComputerLinkRefusal(check_text::kNoBccInTail);
    return bcc.itemsBefore;
}

// --- BCC dialog ---

const char* BccRuleButtonText(int rule) {
    static const char* const kTexts[] = {"Default", "SUM 1", "SUM 2", "XOR 1",
                                         "XOR 2",   "MUL 1", "MUL 2", "2'S COMPLEMENT"};
    // Rules count from 1; for any other number the result is null, which the caller has to expect.
    if (rule < 1 || rule > 8)
        return nullptr;
    return kTexts[rule - 1];
}

BccRange ParseBccRange(const std::string& text) {
    BccRange range;
    // Reading past the end gives 0, so a short or cut text leaves zero bytes instead of failing.
    auto at = [&](size_t i) -> uint8_t {
        return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    };
    range.bytes[0] = at(0);
    range.bytes[1] = at(1);
    // "H[1]~T[3]" fills the bytes as 'H', '[', 1, ']', '~', 'T', '[', 3, ']': the two numbers are
    // stored as values, the rest as characters. The positions are clamped to the text's size, and
    // a missing ']' counts as standing at its end.
    size_t pos = std::min<size_t>(2, text.size());
    size_t close = text.find(']', pos);
    if (close == std::string::npos)
        close = text.size();
    range.bytes[2] = static_cast<uint8_t>(LeadingNumber(text, pos, close, 256));
    for (int i = 0; i < 4; ++i)
        range.bytes[3 + i] = at(close + i);
    pos = std::min(close + 4, text.size());
    size_t close2 = text.find(']', pos);
    if (close2 == std::string::npos)
        close2 = text.size();
    range.bytes[7] = static_cast<uint8_t>(LeadingNumber(text, pos, close2, 256));
    range.bytes[8] = at(close2);
    return range;
}

void ParseBccMask(const std::string& text, uint8_t& op, uint8_t& value) {
    if (text.empty())
        return;
    // Any first character other than '&' or '^' is taken as operator 2, the one BccMaskText prints
    // as '|'.
    op = text[0] == '&' ? 1 : text[0] == '^' ? 3 : 2;
    auto digit = [](char c) -> int {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // 55 is 'A' - 10, so 'A' to 'F' give 10 to 15.
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 55;
    };
    std::string rest = text.substr(1);
    // One or two digits set the value: "|A5" gives 10 * 16 + 5 = 165. With any other count the
    // caller's value stays as it was, though the operator is already set.
    if (rest.size() == 1) {
        value = static_cast<uint8_t>(digit(rest[0]));
    } else if (rest.size() == 2) {
        value = static_cast<uint8_t>(digit(rest[0]) * 16 + digit(rest[1]));
    }
}

std::string BccRangeText(const BccRange& r) {
    // A first byte of 0 marks a range that is not set. Otherwise only the letters and numbers come
    // from the bytes; brackets and '~' come from the format.
    if (r.bytes[0] == 0)
        return "";
    char buf[64];
    // A 0 letter ends the text there, as it ends the edit's text.
    std::snprintf(buf, sizeof buf, "%c[%d]~%c[%d]", r.bytes[0], r.bytes[2], r.bytes[5], r.bytes[7]);
    return std::string(buf);
}

std::string BccMaskText(uint8_t op, uint8_t value) {
    // Operators 1, 2 and 3 match those ParseBccMask stores. The hex digits are lower case without
    // padding, so 10 prints as "&a", which the parser reads back as 10.
    const char* format = op == 1 ? "&%x" : op == 2 ? "|%x" : op == 3 ? "^%x" : nullptr;
    if (!format)
        return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

Checked<EditorBccState> AcceptBccSettings(const EditorBccState& current, const BccDialogInput& in) {
    // Work goes on in a copy, so a refusal leaves the caller's state as it was, and fields not set
    // below carry over.
    EditorBccState next = current;
    next.dataType = in.asciiChecked ? 1 : 2;
    // The default rule ignores the range and mask texts: the range runs from 1 to the tail item
    // count, and its letters and the mask stay as they were.
    if (in.checkedRule == 1) {
        next.rule = 1;
        next.complement = 0;
        next.range.bytes[2] = 1;
        next.range.bytes[7] = static_cast<uint8_t>(current.tailItemCount);
        return next;
    }
    // With no rule from 2 to 8 checked, the current rule is kept.
    if (in.checkedRule >= 2 && in.checkedRule <= 8)
        next.rule = static_cast<uint8_t>(in.checkedRule);
    next.complement = static_cast<uint8_t>(in.complementSelection < 0 ? 0 : in.complementSelection);

    std::string range = in.range.substr(0, kBccFieldChars);
    if (range.empty())
        return ComputerLinkRefusal(check_text::kNoRange);
    next.range = ParseBccRange(range);
    // These rules take no mask, so the mask field is not read and the old operator and value stay.
    // Rules 3, 5 and 7 go on and need one.
    if (next.rule == 2 || next.rule == 4 || next.rule == 6 || next.rule == 8)
        return next;

    std::string mask = in.mask.substr(0, kBccFieldChars);
    if (mask.empty())
        return ComputerLinkRefusal(check_text::kNoMask);
    ParseBccMask(mask, next.maskOperator, next.maskValue);
    return next;
}

}  // namespace velk
