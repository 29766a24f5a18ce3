// The rules of the segment editor's OK and the BCC dialog's OK, one row a
// rule: what the user left in the fields and what the check refuses.

#include "document/frame_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/notation.h"

namespace velk {
namespace {

using platform::Icon;

constexpr int kNoFocus = 0;
constexpr Icon kInfo = Icon::Information;

// The two flags are the segment's option pair. For a constant the first means hex and the second
// ASCII; for an array the first means convert and the second no conversion.
SegmentInput Ascii(const std::string& text) {
    return {kTypeListConst, false, true, text, ""};
}
SegmentInput Hex(const std::string& digits) {
    return {kTypeListConst, true, false, digits, ""};
}
// One flag is the inverse of the other, so an array made here has an option chosen and cannot trip
// the rule for a missing one.
SegmentInput Array(const std::string& name, const std::string& size, bool convert = true) {
    return {kTypeListArray, convert, !convert, name, size};
}
// Leaves both options off but fills in text and size, so that the missing option is what the check
// refuses.
SegmentInput Unset(int typeList) {
    return {typeList, false, false, "AB", "1"};
}

// A Send frame named F with no segments: every rule holds.
FrameEditorInput Fields() {
    // A row spoils just what it is about, starting from these valid fields. Direction 0 is Send, 1
    // is Receive and -1 is no selection.
    FrameEditorInput in;
    in.name = "F";
    in.directionSelection = 0;
    in.bcc = EditorBccState::FromSettings(FrameRecord().Bcc());
    return in;
}

// The segment column counts from 1 while the input array counts from 0, so a fault in segments[4]
// is expected as 5; 0 means the refusal belongs to no single segment. The captions join the number
// and a fixed "th", hence "2th".
struct Row {
    const char* rule;
    std::function<void(FrameEditorInput&)> fields;
    const char* text;
    const char* caption;
    Icon icon;
    int focus;
    int segment;
};

TEST(FrameChecks, EachRuleRefusesWithItsMessage) {
    const Row rows[] = {
        // Stage A, in its order: header, then the segments' constants.
        {"header bracket opened twice", [](auto& in) { in.header = "[ST[X]]"; },
         "Invalid input type!!", "Header input error", Icon::Warning, sg::kHeader, 0},
        {"header bracket closed first", [](auto& in) { in.header = "]A["; }, "Invalid input type!!",
         "Header input error", Icon::Warning, sg::kHeader, 0},
        {"eight header items", [](auto& in) { in.header = "[1][2][3][4][5][6][7][8]"; },
         "Too many header!!", "Header input error", Icon::Warning, sg::kHeader, 0},
        {"unknown header name", [](auto& in) { in.header = "[STX][FOO]"; }, "Invalid input type.",
         "Head input error", Icon::Warning, sg::kHeader, 0},
        {"empty ASCII constant", [](auto& in) { in.segments[1] = Ascii(""); },
         "Constant is not defined.", "Input Error:2th Segment", kInfo, kNoFocus, 2},
        {"32 ASCII characters", [](auto& in) { in.segments[0] = Ascii(std::string(32, 'A')); },
         "ASCII Constant's Max input number is 31.", "Input Error:1th Segment", kInfo, kNoFocus, 1},
        {"hex digits refused", [](auto& in) { in.segments[4] = Hex("0A0"); }, "Invalid Constant.",
         "Input Error:5th Segment", kInfo, kNoFocus, 5},
        // Stage B, in its order.
        {"empty name", [](auto& in) { in.name = ""; }, "Frame Name is not defined.", "Input Error",
         kInfo, kNoFocus, 0},
        {"no direction", [](auto& in) { in.directionSelection = -1; }, "Tx/Rx is not selected.",
         "Input Error", kInfo, kNoFocus, 0},
        {"ARRAY without option", [](auto& in) { in.segments[2] = Unset(kTypeListArray); },
         "Data Type is not selected after selecting array.", "Input Error:3th Segment", kInfo,
         kNoFocus, 3},
        {"CONST without option", [](auto& in) { in.segments[3] = Unset(kTypeListConst); },
         "Data Type is not selected after selecting CONST.", "Input Error:4th Segment", kInfo,
         kNoFocus, 4},
        {"array without name", [](auto& in) { in.segments[1] = Array("", "4"); },
         "Not defined in array and constant", "Input Error:2th Segment", kInfo, kNoFocus, 2},
        {"array size not a number", [](auto& in) { in.segments[0] = Array("SD1", "x1"); },
         "Invalid Array Size", "Input Error:1th Segment", kInfo, kNoFocus, 1},
        {"five arrays",
         [](auto& in) {
             // The same dotted name with size 1 satisfies the size and naming rules for all five,
             // which leaves the count, one over the limit of 4, as the reason to refuse.
             for (int k = 0; k < 5; ++k)
                 in.segments[k] = Array("SD1.", "1", false);
         },
         "You must not set array size larger than 4.", "Input Error", kInfo, kNoFocus, 0},
        {"frame length 257",
         [](auto& in) {
             // A converted array takes two bytes for each unit, so 128 gives 256 and the single
             // ASCII character brings the frame to 257, one byte too many.
             in.segments[0] = Array("SD1", "128");
             in.segments[1] = Ascii("A");
         },
         "Invalid Segment Size", "Input Error", kInfo, kNoFocus, 0},
        {"SD in a Receive frame",
         [](auto& in) {
             // SD1 with size 1 is accepted in a Send frame, so it is the direction alone that
             // makes the name wrong here.
             in.directionSelection = 1;
             in.segments[3] = Array("SD1", "1");
         },
         "Invalid Array", "Input Error:4th Segment", kInfo, kNoFocus, 4},
        {"the prefix alone", [](auto& in) { in.segments[2] = Array("SD", "1"); }, "Invalid Array",
         "Input Error:3th Segment", kInfo, kNoFocus, 3},
        {"numbered style skips a number",
         [](auto& in) {
             // With SD2 absent the fault is reported on the later segment, the one that breaks the
             // sequence.
             in.segments[0] = Array("SD1", "1");
             in.segments[4] = Array("SD3", "1");
         },
         "Invalid Array", "Input Error:5th Segment", kInfo, kNoFocus, 5},
        {"shared style, then another name",
         [](auto& in) {
             // The trailing dot on the first array selects one shared name. SD2 without the dot is
             // then a different name and is refused.
             in.segments[0] = Array("SD2.", "1");
             in.segments[1] = Array("SD2", "1");
         },
         "Invalid Array", "Input Error:2th Segment", kInfo, kNoFocus, 2},
        // The order between the rules.
        {"stage A before stage B",
         [](auto& in) {
             // This row and those after it break two rules at once; the message that comes back
             // shows which rule runs first.
             in.name = "";
             in.segments[1] = Ascii("");
         },
         "Constant is not defined.", "Input Error:2th Segment", kInfo, kNoFocus, 2},
        {"the header before the segments",
         [](auto& in) {
             in.segments[0] = Ascii("");
             in.header = "[FOO]";
         },
         "Invalid input type.", "Head input error", Icon::Warning, sg::kHeader, 0},
        {"a segment's rule before the array count",
         [](auto& in) {
             // Six arrays already exceed the limit of 4, yet the zero size of the sixth wins,
             // because the count is looked at after the segments' own rules.
             for (int k = 0; k < 5; ++k)
                 in.segments[k] = Array("SD1.", "1", false);
             in.segments[5] = Array("SD1.", "0", false);
         },
         "Invalid Array Size", "Input Error:6th Segment", kInfo, kNoFocus, 6},
        {"the prefix rule before the naming rule",
         [](auto& in) {
             // "SD" has a valid prefix but no number, which the naming rule refuses; "XD1" fails
             // the prefix rule. Segment 2 is reported, so the prefix pass covers the segments
             // before the naming rule looks at the first.
             in.segments[0] = Array("SD", "1");
             in.segments[1] = Array("XD1", "1");
         },
         "Invalid Array", "Input Error:2th Segment", kInfo, kNoFocus, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        FrameEditorInput in = Fields();
        row.fields(in);
        Checked<FrameRecord> checked = BuildFrameRecord(in);
        ASSERT_FALSE(checked);
        const Refusal& r = checked.Refused();
        EXPECT_EQ(r.text, row.text);
        EXPECT_EQ(r.caption, row.caption);
        EXPECT_EQ(r.icon, row.icon);
        EXPECT_EQ(r.focus, row.focus);
        EXPECT_EQ(r.segment, row.segment);
        EXPECT_EQ(r.Line(), std::string(row.caption) + ": " + row.text);
    }
}

TEST(FrameChecks, LongArrayNameIsRefusedWithoutAMessage) {
    FrameEditorInput in = Fields();
    // The prefix and 30 letters make 32 characters, one over the limit. The refusal is silent,
    // with no message to show, yet Line() still gives a reason with the segment counted from 1.
    in.segments[6] = Array("SD" + std::string(30, 'X'), "1");
    Checked<FrameRecord> checked = BuildFrameRecord(in);
    ASSERT_FALSE(checked);
    EXPECT_TRUE(checked.Refused().Silent());
    EXPECT_EQ(checked.Refused().segment, 7);
    EXPECT_EQ(checked.Refused().focus, kNoFocus);
    EXPECT_EQ(checked.Refused().Line(), "segment 7: an array name takes at most 31 characters");

    // At 31 characters the length rule lets the name through, and the refusal now comes with the
    // text of the array name rules.
    in.segments[6] = Array("SD1" + std::string(28, 'X'), "1");  // 31 characters
    EXPECT_EQ(BuildFrameRecord(in).Refused().text, "Invalid Array");
}

TEST(FrameChecks, TheWorkedExamplePasses) {
    FrameEditorInput in = Fields();
    in.segments[0] = Ascii("AB");
    in.segments[1] = Array("SD1", "10", true);
    in.segments[2] = Array("SD2", "5", false);
    // The frame is 2 + 10 * 2 + 5 = 27 bytes, well within the limit of 256.
    Checked<FrameRecord> checked = BuildFrameRecord(in);
    ASSERT_TRUE(checked) << checked.Refused().Line();
    EXPECT_EQ(checked->Name(), "F");
    EXPECT_EQ(checked->SegmentSize(1), 10);
    // Two segments are arrays but the result is 1, so this value must not be read as the number of
    // array segments.
    EXPECT_EQ(checked->ArrayCount(), 1);

    in.segments[2] = Array("SD3.", "5", false);
    in.segments[1] = Array("SD3.", "10", true);
    EXPECT_TRUE(BuildFrameRecord(in));
}

// The size field read as a decimal number the way the system reads one:
// leading blanks skipped, the digits up to the first other character.
TEST(FrameChecks, TheArraySizeIsTheLeadingDecimalNumberAfterBlanks) {
    // "12ab" stops at the a and gives 12; "- 5" has no digit before its blank and gives 0. A size
    // of 300 is read as such and fails the later length check instead.
    const struct {
        const char* field;
        int size;  // 0: refused as "Invalid Array Size"
    } cases[] = {
        {"5", 5},     {" 5", 5}, {"   12", 12}, {"\t7", 7}, {"12ab", 12},
        {"300", 300}, {"", 0},   {"   ", 0},    {"x1", 0},  {"- 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.field + "\"");
        FrameEditorInput in = Fields();
        in.segments[0] = Array("SD1", c.field);
        Checked<FrameRecord> checked = BuildFrameRecord(in);
        if (c.size == 0) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.Refused().text, "Invalid Array Size");
        } else if (c.size > 128) {
            ASSERT_FALSE(checked);  // longer than a frame: refused for that
            EXPECT_EQ(checked.Refused().text, "Invalid Segment Size");
        } else {
            ASSERT_TRUE(checked) << checked.Refused().Line();
            EXPECT_EQ(checked->SegmentSize(0), c.size);
        }
    }
}

struct BccRow {
    const char* rule;
    int checkedRule;
    const char* range;
    const char* mask;
    const char* text;  // nullptr: accepted
};

TEST(BccChecks, EachRuleRefusesWithItsMessage) {
    // The second row lacks both range and mask, and the range text it expects shows which of the
    // two is asked for first.
    const BccRow rows[] = {
        {"SUM 2 without a range", 3, "", "&ff", check_text::kNoRange},
        {"the range before the mask", 5, "", "", check_text::kNoRange},
        {"XOR 2 without a mask", 5, "H[1]~T[0]", "", check_text::kNoMask},
        {"2'S COMPLEMENT asks no mask", 8, "H[1]~T[0]", "", nullptr},
        {"Default asks neither", 1, "", "", nullptr},
    };
    for (const BccRow& row : rows) {
        SCOPED_TRACE(row.rule);
        BccDialogInput input;
        input.checkedRule = row.checkedRule;
        input.range = row.range;
        input.mask = row.mask;
        Checked<EditorBccState> accepted = AcceptBccSettings(EditorBccState(), input);
        ASSERT_EQ(accepted.Ok(), row.text == nullptr);
        if (!row.text)
            continue;
        EXPECT_EQ(accepted.Refused().text, row.text);
        EXPECT_EQ(accepted.Refused().caption, "Computer Link");
        EXPECT_EQ(accepted.Refused().icon, kInfo);
        EXPECT_EQ(accepted.Refused().focus, kNoFocus);
    }
}

TEST(BccChecks, TheButtonNeedsTheBccItemInTheTail) {
    Checked<int> none = BccSettingTailItems("[ETX]");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.Refused().text, "BCC is not defined in tail");
    EXPECT_EQ(none.Refused().caption, "Computer Link");
    EXPECT_EQ(none.Refused().icon, kInfo);
    EXPECT_EQ(none.Refused().focus, kNoFocus);

    Checked<int> items = BccSettingTailItems("[STX][ETX][BCC]");
    ASSERT_TRUE(items);
    // The tail has three items and the result is 2: the BCC item itself is left out.
    EXPECT_EQ(*items, 2);
}

}  // namespace
}  // namespace velk
