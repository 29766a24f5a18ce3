/*
 * Translates between the marker-terminated byte arrays of headers and tails and their bracket
 * text, and also holds the hex-constant and Latin-1/UTF-8 conversions. Showing bytes goes through
 * BytesToText and reading text goes through ItemsToBytes; each takes a flag that lets the block
 * check appear in tails but not in headers. A header text should pass CheckHeaderText before
 * TextToHeader, because the item walk itself reports no bracket errors. Tails are read leniently
 * and never refused. The functions share only the constant name table, so they keep no state
 * between calls.
 */
#include "document/notation.h"

#include <cctype>

#include "codec/hex_text.h"

namespace velk {

// The last entry sits at index 32 but holds 0x7F, so lookups compare the code field instead of
// indexing by the byte.
const std::array<ControlCharName, 33> ControlCharTable = {{
    {0x00, "NUL"}, {0x01, "SOH"}, {0x02, "STX"}, {0x03, "ETX"}, {0x04, "EOT"}, {0x05, "ENQ"},
    {0x06, "ACK"}, {0x07, "BEL"}, {0x08, "BS"},  {0x09, "HT"},  {0x0A, "LF"},  {0x0B, "VT"},
    {0x0C, "FF"},  {0x0D, "CR"},  {0x0E, "SO"},  {0x0F, "SI"},  {0x10, "DLE"}, {0x11, "DC1"},
    {0x12, "DC2"}, {0x13, "DC3"}, {0x14, "DC4"}, {0x15, "NAK"}, {0x16, "SYN"}, {0x17, "ETB"},
    {0x18, "CAN"}, {0x19, "EM"},  {0x1A, "SUB"}, {0x1B, "ESC"}, {0x1C, "FS"},  {0x1D, "GS"},
    {0x1E, "RS"},  {0x1F, "US"},  {0x7F, "DEL"},
}};

namespace {

// Kept out of the table because it stands for BccMarker, not a control code, and must be
// recognised only where a tail is meant.
constexpr const char* kBccName = "BCC";

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 0x7F can give.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Bytes 02 41 FD give "[STX][A]". A full array has no marker, so the loop bound ends the walk
// instead.
std::string BytesToText(const uint8_t* bytes, bool tail) {
    std::string text;
    for (int i = 0; i < kHeadTailSize; ++i) {
        uint8_t b = bytes[i];
        if (b == EndMarker)
            break;
        text += '[';
        if (const char* name = ControlCharNameOf(b)) {
            // In a header 0xFE is no block check, so it falls through and is written as a raw
            // character.
            text += name;
        } else if (tail && b == BccMarker) {
            text += kBccName;
        } else {
            text += static_cast<char>(b);
        }
        text += ']';
    }
    return text;
}

// Converts one ended item; nullopt when the item gives no byte. unknown is
// set when a name of two or more characters matched nothing.
std::optional<uint8_t> ConvertItem(const std::string& item, bool withBcc, bool* unknown) {
    // "[]" adds nothing and is not reported as unknown, so it does not make TextToHeader refuse.
    if (item.empty())
        return std::nullopt;
    // A single character stands for its own byte: "[5]" gives 0x35, not the value 5.
    if (item.size() == 1)
        return static_cast<uint8_t>(item[0]);
    std::optional<uint8_t> code = ControlCharCode(item, withBcc);
    if (!code && unknown)
        *unknown = true;
    return code;
}

}  // namespace

const char* ControlCharNameOf(uint8_t code) {
    for (const auto& entry : ControlCharTable) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

std::optional<uint8_t> ControlCharCode(std::string_view name, bool withBcc) {
    // Table names are upper case, so "stx" finds STX only after this conversion.
    std::string upper = Upper(name);
    for (const auto& entry : ControlCharTable) {
        if (upper == entry.name)
            return entry.code;
    }
    if (withBcc && upper == kBccName)
        return BccMarker;
    return std::nullopt;
}

std::string HeaderToText(const uint8_t* header8) {
    return BytesToText(header8, false);
}
std::string TailToText(const uint8_t* tail8) {
    return BytesToText(tail8, true);
}

namespace {

Refusal HeaderRefusal(const char* text, const char* caption) {
    Refusal r;
    r.text = text;
    r.caption = caption;
    r.icon = platform::Icon::Warning;
    return r;
}

}  // namespace

// Only one bracket may be open at a time, so "[[A]" and "[A]]" are both refused. Characters
// outside brackets are not examined.
std::optional<Refusal> CheckHeaderText(std::string_view text) {
    bool open = false;
    int closed = 0;
    for (char c : text) {
        if (c == '[') {
            if (open)
                return HeaderRefusal(notation_text::kBracketError, notation_text::kHeaderCaption);
            open = true;
        } else if (c == ']') {
            if (!open)
                return HeaderRefusal(notation_text::kBracketError, notation_text::kHeaderCaption);
            open = false;
            ++closed;
        }
    }
    // Seven items leave the eighth slot for the end marker. Empty pairs count here although they
    // later give no byte.
    if (closed > kMaxHeaderItems)
        return HeaderRefusal(notation_text::kTooManyHeader, notation_text::kHeaderCaption);
    return std::nullopt;
}

namespace {

// Walks the items of a header or tail text into up to maxBytes bytes, the
// rest EndMarker. False when refuseUnknown is set and a name matched nothing.
bool ItemsToBytes(std::string_view text, bool withBcc, int maxBytes, bool refuseUnknown,
                  HeadTailBytes& out) {
    // Filled first, so that whatever the items leave unused already reads as the end of the
    // sequence.
    out.fill(EndMarker);
    int count = 0;
    std::string item;
    for (char c : text) {
        if (c == '[') {
            // Starting afresh drops any text between items: "x[A]" gives only the byte for A.
            item.clear();
        } else if (c == ']') {
            bool unknown = false;
            std::optional<uint8_t> b = ConvertItem(item, withBcc, &unknown);
            item.clear();
            // Bytes converted so far stay in out, so a caller must discard it after false, as
            // TextToHeader does.
            if (unknown && refuseUnknown)
                return false;
            // The walk goes on when the array is full, so an unknown name among the surplus items
            // can still be refused.
            if (b && count < maxBytes)
                out[count++] = *b;
        } else {
            item += c;
        }
    }
    return true;
}

}  // namespace

Checked<HeadTailBytes> TextToHeader(std::string_view text) {
    HeadTailBytes out;
    // The 8th byte stays the end marker even for an unchecked text.
    if (!ItemsToBytes(text, false, kMaxHeaderItems, true, out))
        return HeaderRefusal(notation_text::kInvalidName, notation_text::kHeadCaption);
    return out;
}

HeadTailBytes TextToTail(std::string_view text) {
    HeadTailBytes out;
    // The result can be ignored, since without refuseUnknown the walk has no path to false.
    ItemsToBytes(text, true, kHeadTailSize, false, out);
    return out;
}

// A constant may not hold the byte 0x00, so a "00" pair is refused too.
std::vector<uint8_t> ParseHexConstant(std::string_view text) {
    std::vector<uint8_t> out;
    if (text.empty() || text.size() % 2 != 0)
        return out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const char hi = text[i];
        const char lo = text[i + 1];
        // Both digits are checked before conversion, and one bad pair discards the bytes already
        // collected, so a caller gets the whole constant or nothing.
        if (!std::isxdigit(static_cast<unsigned char>(hi)) ||
            !std::isxdigit(static_cast<unsigned char>(lo)))
            return {};
        const uint8_t b = HexToByte(hi, lo);
        if (b == 0)
            return {};
        out.push_back(b);
    }
    return out;
}

std::string FormatHexConstant(const uint8_t* bytes, int count) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // The two digit characters come packed in one 16-bit value, the first in the upper byte.
        const uint16_t hex = ByteToHex(bytes[i]);
        out += static_cast<char>(hex >> 8);
        out += static_cast<char>(hex & 0xFF);
    }
    return out;
}

// Found where TextToTail stores the marker, counting the bytes before it:
// the BCC checks must run for every tail that carries a block check, and the
// Default rule's range ends at the last byte before it.
BccInTail FindBccInTailText(std::string_view text) {
    BccInTail result;
    // Working on converted bytes keeps the count true to what is stored: "[ETX][BCC]" gives
    // itemsBefore 1, while "[XYZ][BCC]" gives 0 because the unknown name yields no byte.
    const HeadTailBytes bytes = TextToTail(text);
    for (int i = 0; i < kHeadTailSize && bytes[i] != EndMarker; ++i) {
        if (bytes[i] == BccMarker) {
            result.found = true;
            result.itemsBefore = i;
            break;
        }
    }
    return result;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Latin-1 codes equal the first 256 code points, so two bytes suffice: 0xE9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view utf8, bool* lossy) {
    std::string out;
    out.reserve(utf8.size());
    // Cleared up front so that a result left from an earlier call cannot survive a clean
    // conversion.
    if (lossy)
        *lossy = false;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // This value lies beyond the last code point, so the test after the sequence turns it
            // into '?'.
            cp = 0x110000;  // not a lead byte
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            // The offending byte is not consumed and is decoded next as a start of its own: C3 41
            // gives "?A".
            if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                cp = 0x110000;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // C3 A9 decodes to 0xE9 and is kept; E2 82 AC decodes to 0x20AC and becomes a single '?'.
        if (cp > 0xFF) {
            out += '?';
            if (lossy)
                *lossy = true;
        } else {
            out += static_cast<char>(cp);
        }
    }
    return out;
}

// Takes stored bytes, where FindBccInTailText takes text. A block check after the end marker does
// not count.
bool TailHasBcc(const uint8_t* tail8) {
    for (int i = 0; i < kHeadTailSize; ++i) {
        if (tail8[i] == EndMarker)
            return false;
        if (tail8[i] == BccMarker)
            return true;
    }
    return false;
}

}  // namespace velk
