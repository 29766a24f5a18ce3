#pragma once

// The bracket notation of headers and tails: [STX][A][BCC]. Text here is a
// string of bytes, one byte per character (the Qt side converts as Latin-1).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/refusal.h"

namespace velk {

inline constexpr uint8_t EndMarker = 0xFD;
inline constexpr uint8_t BccMarker = 0xFE;

inline constexpr int kHeadTailSize = 8;
inline constexpr int kMaxHeaderItems = 7;
inline constexpr int kMaxHeadTailText = 40;

using HeadTailBytes = std::array<uint8_t, kHeadTailSize>;

struct ControlCharName {
    uint8_t code;
    const char* name;
};

// The 33 control codes 0x00..0x1F and 0x7F with their names.
extern const std::array<ControlCharName, 33> ControlCharTable;

// nullptr for a byte that is not a control code.
const char* ControlCharNameOf(uint8_t code);
// Looks a name up without regard to case; withBcc also knows "BCC".
std::optional<uint8_t> ControlCharCode(std::string_view name, bool withBcc);

std::string HeaderToText(const uint8_t* header8);
std::string TailToText(const uint8_t* tail8);
inline std::string HeaderToText(const HeadTailBytes& b) {
    return HeaderToText(b.data());
}
inline std::string TailToText(const HeadTailBytes& b) {
    return TailToText(b.data());
}

// Bracket balance and item count of a header text: nullopt when they hold.
// The refusals carry the warning icon; the caller sets the focus.
std::optional<Refusal> CheckHeaderText(std::string_view text);

// The bytes of a text accepted by CheckHeaderText, or "Invalid input type.".
Checked<HeadTailBytes> TextToHeader(std::string_view text);

// Never refuses: unknown names give no byte, items beyond the 8th are dropped.
HeadTailBytes TextToTail(std::string_view text);

// The bytes of a hex-digit text ("7F01"), or an empty vector when the text
// is refused (empty, odd length, not a hex digit, a "00" pair).
std::vector<uint8_t> ParseHexConstant(std::string_view text);
std::string FormatHexConstant(const uint8_t* bytes, int count);

struct BccInTail {
    bool found = false;
    int itemsBefore = 0;  // tail bytes before the block check
};
// Whether the tail TextToTail makes of the text carries the block check.
BccInTail FindBccInTailText(std::string_view text);

bool TailHasBcc(const uint8_t* tail8);

// Texts of the document are bytes; the Qt side and velk-frame show them as
// Latin-1. Characters beyond Latin-1 become '?' (lossy is set then).
std::string Latin1ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view utf8, bool* lossy = nullptr);

// Messages and captions of the notation.
namespace notation_text {
inline constexpr const char* kHeaderCaption = "Header input error";
inline constexpr const char* kBracketError = "Invalid input type!!";
inline constexpr const char* kTooManyHeader = "Too many header!!";
inline constexpr const char* kHeadCaption = "Head input error";
inline constexpr const char* kInvalidName = "Invalid input type.";
}  // namespace notation_text

}  // namespace velk
