/*
 * Checks the conversion between bracketed text such as [STX][A] and the fixed eight-byte arrays
 * that hold a header or a tail. Header and tail conversions get the same input in several tables,
 * so that their differences show: a header refuses a name it does not know, while a tail drops it
 * and also accepts the block check, stored as a marker byte. The remaining tests cover the bracket
 * check on header text, hex constants, and the search for the block check in a tail's text and in
 * its bytes.
 */
#include "document/notation.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

// Fills the whole array with EndMarker first, so that a short list is ended the way the converters
// end it: {0x41} becomes 0x41 and seven markers. The list may hold at most eight bytes, the length
// of the array.
HeadTailBytes Bytes(std::initializer_list<uint8_t> b) {
    HeadTailBytes out;
    out.fill(EndMarker);
    int i = 0;
    for (uint8_t x : b)
        out[i++] = x;
    return out;
}

TEST(ControlCharTable, HoldsTheThirtyThreeCodesWithUniqueNames) {
    for (int c = 0; c < 256; ++c) {
        // The 32 values below 0x20 and 0x7F make thirty-three. Going from code to name and back
        // also proves the names unique, since two codes sharing a name could not both come back.
        bool control = c < 0x20 || c == 0x7F;
        EXPECT_EQ(ControlCharNameOf(static_cast<uint8_t>(c)) != nullptr, control) << c;
        if (control) {
            auto back = ControlCharCode(ControlCharNameOf(static_cast<uint8_t>(c)), false);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, c);
        }
    }
    EXPECT_FALSE(ControlCharCode("BCC", false));
    EXPECT_EQ(ControlCharCode("bcc", true), BccMarker);
}

struct BytesTextCase {
    HeadTailBytes bytes;
    const char* header;
    const char* tail;
};

TEST(BytesToText, HeaderAndTailTexts) {
    // The two texts differ only at BccMarker, which a header shows as the raw byte 0xFE. EndMarker
    // stops the text, so the 0x42 behind it is not shown, while 0x00 is an ordinary item.
    const BytesTextCase cases[] = {
        {Bytes({0x02, 0x41, 0x7F}), "[STX][A][DEL]", "[STX][A][DEL]"},
        {Bytes({0x0F}), "[SI]", "[SI]"},
        {Bytes({}), "", ""},
        {Bytes({0x03, BccMarker}), "[ETX][\xFE]", "[ETX][BCC]"},
        {Bytes({0xB0}), "[\xB0]", "[\xB0]"},
        {Bytes({0x41, EndMarker, 0x42}), "[A]", "[A]"},
        {HeadTailBytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
         "[NUL][SOH][STX][ETX][EOT][ENQ][ACK][BEL]", "[NUL][SOH][STX][ETX][EOT][ENQ][ACK][BEL]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderToText(c.bytes), c.header);
        EXPECT_EQ(TailToText(c.bytes), c.tail);
        // Eight items of at most five characters, such as [NUL], give 40.
        EXPECT_LE(HeaderToText(c.bytes).size(), 40u);
    }
}

struct TextCase {
    const char* text;
    HeadTailBytes header;  // from TextToHeader (accepted texts only)
    HeadTailBytes tail;
};

TEST(TextToBytes, ItemsNamesAndCase) {
    // Names match in either case, but a single character keeps its own: [a] is 0x61 and [A] is
    // 0x41.
    const TextCase cases[] = {
        {"[stx][A][del]", Bytes({0x02, 0x41, 0x7F}), Bytes({0x02, 0x41, 0x7F})},
        {"[si]", Bytes({0x0F}), Bytes({0x0F})},
        {"[Si]", Bytes({0x0F}), Bytes({0x0F})},
        {"[a]", Bytes({0x61}), Bytes({0x61})},
        {"[A]", Bytes({0x41}), Bytes({0x41})},
        {"", Bytes({}), Bytes({})},
        {"[][A][]", Bytes({0x41}), Bytes({0x41})},
        {"xx[A]yy", Bytes({0x41}), Bytes({0x41})},  // outside brackets: dropped
        {"[[]", Bytes({}), Bytes({})},
        {"[\xFD][A]", Bytes({EndMarker, 0x41}), Bytes({EndMarker, 0x41})},
    };
    for (const auto& c : cases) {
        auto h = TextToHeader(c.text);
        ASSERT_TRUE(h) << c.text;
        EXPECT_EQ(*h, c.header) << c.text;
        EXPECT_EQ(TextToTail(c.text), c.tail) << c.text;
    }
}

TEST(TextToTail, KnowsBccDropsUnknownNamesAndExtraItems) {
    EXPECT_EQ(TextToTail("[BCC]"), Bytes({BccMarker}));
    EXPECT_EQ(TailToText(TextToTail("[BCC]")), "[BCC]");
    EXPECT_EQ(TextToTail("[ETX][FOO][BCC]"), Bytes({0x03, BccMarker}));
    EXPECT_EQ(TailToText(TextToTail("[ETX][FOO][BCC]")), "[ETX][BCC]");
    EXPECT_EQ(TextToTail("STX]"), Bytes({0x02}));
    // Nine items for eight places: the ninth is dropped, and the full array has no end marker.
    EXPECT_EQ(TextToTail("[1][2][3][4][5][6][7][8][9]"),
              (HeadTailBytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
    // A typed 0xFD ends the tail when it is read back.
    EXPECT_EQ(TailToText(TextToTail("[A][\xFD][B]")), "[A]");
}

TEST(TextToHeader, UnknownNameRefusesTheWholeText) {
    for (const char* text : {"[BCC]", "[STX][FOO]", "[ST X]"}) {
        Checked<HeadTailBytes> h = TextToHeader(text);
        ASSERT_FALSE(h) << text;
        EXPECT_EQ(h.Refused().text, "Invalid input type.");
        EXPECT_EQ(h.Refused().caption, "Head input error");
        EXPECT_EQ(h.Refused().icon, platform::Icon::Warning);
    }
}

TEST(TextToHeader, NeverFillsTheEighthByteEvenUnchecked) {
    // Without CheckHeaderText before it, the conversion drops the eighth item silently, which
    // leaves the last byte for EndMarker.
    auto h = TextToHeader("[1][2][3][4][5][6][7][8]");
    ASSERT_TRUE(h);
    EXPECT_EQ((*h)[6], '7');
    EXPECT_EQ((*h)[7], EndMarker);
}

TEST(CheckHeaderText, BracketsAndItemCount) {
    struct Case {
        const char* text;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"[1][2][3][4][5][6][7]", nullptr},
        {"[1][2][3][4][5][6][7][8]", "Too many header!!"},
        {"[][][][][][][][]", "Too many header!!"},
        {"[ST[X]]", "Invalid input type!!"},
        {"]A[", "Invalid input type!!"},
        {"[A][B", nullptr},  // an open bracket at the end is accepted
        {"", nullptr},
        {"ABC", nullptr},
    };
    // Empty brackets count towards the limit of seven, although TextToHeader makes no byte of
    // them.
    for (const auto& c : cases) {
        std::optional<Refusal> refused = CheckHeaderText(c.text);
        ASSERT_EQ(refused.has_value(), c.message != nullptr) << c.text;
        if (c.message) {
            EXPECT_EQ(refused->text, c.message);
            EXPECT_EQ(refused->caption, "Header input error");
            EXPECT_EQ(refused->icon, platform::Icon::Warning);
        }
    }
}

TEST(HexConstant, ParseAndFormat) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;  // empty: refused
    } cases[] = {
        {"7F01", {0x7F, 0x01}}, {"7F00", {}}, {"0a1B", {0x0A, 0x1B}}, {"0A0", {}}, {"0G", {}},
        {"0100", {}},           {"", {}},     {"ff", {0xFF}},         {"00", {}},  {" 1", {}},
    };
    // A refusal is an empty vector, the same result as for empty text. A 00 byte refuses the
    // constant wherever it stands, as in 7F00.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexConstant(c.text), c.bytes) << c.text;
    }
    std::string digits62(62, 'F');
    EXPECT_EQ(ParseHexConstant(digits62).size(), 31u);
    const uint8_t b[] = {0x0A, 0x1B, 0xFF};
    EXPECT_EQ(FormatHexConstant(b, 3), "0A1BFF");
    EXPECT_EQ(FormatHexConstant(b, 0), "");
}

// It sees the block check exactly where TextToTail stores it, and counts
// only the items that give a byte.
TEST(FindBccInTailText, CountsItemsBeforeTheFirstBcc) {
    struct Case {
        const char* text;
        bool found;
        int before;
    } cases[] = {
        {"[ETX][ETB][BCC]", true, 2},
        {"[ETX]", false, 0},
        {"[ETX][bcc]", true, 1},
        {"[BCC][BCC]", true, 0},
        {"B[C]C", false, 0},
        {"[B]C[C]", false, 0},
        {"[][BCC]", true, 0},
        {"x[BCC]", true, 0},
        {"", false, 0},
        {"BCC]", true, 0},
        {"[ETX]BCC]", true, 1},
        {"[XX][ETX][BCC]", true, 1},
        {"[FOO][ETX][FOO][BCC]", true, 1},
        {"[1][2][3][4][5][6][7][8][BCC]", false, 0},
        {"[1][2][3][4][5][6][7][BCC]", true, 7},
        {"[\xFD][BCC]", false, 0},
    };
    for (const auto& c : cases) {
        BccInTail r = FindBccInTailText(c.text);
        EXPECT_EQ(r.found, c.found) << c.text;
        // The count has a meaning only when the block check was found; the 0 in the other rows is
        // a filler.
        if (c.found) {
            EXPECT_EQ(r.itemsBefore, c.before) << c.text;
        }
    }
}

TEST(TailHasBcc, OnlyBeforeTheEnd) {
    EXPECT_TRUE(TailHasBcc(Bytes({0x03, BccMarker}).data()));
    EXPECT_FALSE(TailHasBcc(Bytes({0x03, EndMarker, BccMarker}).data()));
    EXPECT_FALSE(TailHasBcc(Bytes({}).data()));
    // All eight places are used and no EndMarker ends the scan, so it has to stop by length and
    // still look at the last byte.
    HeadTailBytes full{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(TailHasBcc(full.data()));
    full[7] = BccMarker;
    EXPECT_TRUE(TailHasBcc(full.data()));
}

}  // namespace
}  // namespace velk
