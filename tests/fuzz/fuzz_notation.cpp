// Header and tail notation, hex constants and the BCC range and mask texts.
// The first byte picks the field, the rest is the typed text.

#include <string>

#include "document/frame_checks.h"
#include "document/notation.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

VELK_FUZZ_TARGET(notation) {
    using namespace velk;
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Header: the checks, then the bytes and their text.
    if (!CheckHeaderText(text)) {
        if (Checked<HeadTailBytes> h = TextToHeader(text)) {
            FUZZ_CHECK((*h)[kHeadTailSize - 1] == EndMarker);
            FUZZ_CHECK(HeaderToText(*h).size() <= 8u * 5u);
        }
    }

    // Tail: the BCC item is seen exactly where the bytes carry it.
    const HeadTailBytes tail = TextToTail(text);
    const BccInTail bcc = FindBccInTailText(text);
    FUZZ_CHECK(bcc.found == TailHasBcc(tail.data()));
    if (bcc.found)
        FUZZ_CHECK(tail[bcc.itemsBefore] == BccMarker);
    // Text made from bytes reads back to them up to the first byte the
    // notation cannot write inside brackets.
    const std::string tailText = TailToText(tail);
    const HeadTailBytes again = TextToTail(tailText);
    for (int i = 0; i < kHeadTailSize && tail[i] != EndMarker; ++i) {
        if (tail[i] == '[' || tail[i] == ']')
            break;
        FUZZ_CHECK(again[i] == tail[i]);
    }

    // Hex constants: accepted ones format back to the same digits.
    const std::vector<uint8_t> hex = ParseHexConstant(text);
    if (!hex.empty()) {
        std::string upper = text;
        for (char& c : upper)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
        FUZZ_CHECK(FormatHexConstant(hex.data(), static_cast<int>(hex.size())) == upper);
    }

    // The BCC dialog's OK with this text as range and mask.
    const BccRange range = ParseBccRange(text);
    const std::string shown = BccRangeText(range);
    FUZZ_CHECK(ParseBccRange(shown).bytes[2] == range.bytes[2] || range.bytes[0] == 0);
    uint8_t op = 0, value = 0;
    ParseBccMask(text, op, value);
    FUZZ_CHECK(op <= 3);
    EditorBccState state;
    state.tailItemCount = bcc.itemsBefore;
    BccDialogInput input;
    input.checkedRule = which % 9;
    input.asciiChecked = which & 0x10;
    input.complementSelection = (which >> 5) % 3 - 1;
    input.range = text;
    input.mask = text;
    if (Checked<EditorBccState> accepted = AcceptBccSettings(state, input)) {
        FUZZ_CHECK(accepted->dataType == 1 || accepted->dataType == 2);
        BccMaskText(accepted->maskOperator, accepted->maskValue);
    }
    return 0;
}
