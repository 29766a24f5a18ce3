// The linter on a table of small documents: one clean, and one for each
// finding, with the lines velk-frame lint and Check Frames show.

#include "frames/frame_lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core/frame_builder.h"

namespace velk::test {
namespace {

using T = SegmentType;

// A sound frame to stand beside the one a case is about.
FrameSpec Poll() {
    // Most cases change one field of this Send frame, so it must give no finding by itself.
    // Positions in a range count from 1: H[1] is 0x05, T[1] is 0x04 and T[2] is the block check,
    // which the range therefore leaves out.
    return {.name = "POLL",
            .direction = 1,
            .header = {0x05, '0'},
            .segments = {{T::ConstAscii, "RD", 2}, {T::ArrayConvert, "SD1", 3}},
            .tail = {0x04, BccMarker},
            .bccRule = 2,
            .bccRange = "H[1]~T[1]"};
}

// The plain Receive frame: 0x06, four bytes as they are, and 0x03, six bytes on the line. Its
// array has no Convert and its tail no block check, and several cases below depend on that.
FrameSpec Ack() {
    return {.name = "ACK_RX",
            .direction = 2,
            .header = {0x06},
            .segments = {{T::ArrayNone, "RD1", 4}},
            .tail = {0x03}};
}

// Returns the findings as printed lines in the linter's own order. Comparing the whole list also
// catches a finding too many or one in the wrong place.
std::vector<std::string> Lines(const Image& image) {
    std::vector<std::string> lines;
    // A line needs the image as well as the finding, because it names the frames that the finding
    // refers to.
    for (const LintFinding& f : LintDocument(image))
        lines.push_back(LintLine(image, f));
    return lines;
}

// Each frame comes with its number in the document, and the numbers may leave gaps. An empty list
// of lines means that the document must be clean.
struct Case {
    const char* what;
    std::vector<std::pair<int, FrameSpec>> frames;
    std::vector<std::string> lines;
};

TEST(FrameLint, TableOfDocuments) {
    FrameSpec sum2 = Poll();
    sum2.bccRule = 3;
    // Rule 3 is the one reported as SUM 2; with the mask operator at 0 it has nothing to apply.
    sum2.maskOperator = 0;
    FrameSpec noBcc = Ack();
    // Rule 5 is reported as XOR 2. The tail taken from Ack holds only 0x03, so there is no place
    // for the check.
    noBcc.bccRule = 5;
    FrameSpec send = Ack();
    send.name = "SEND4";
    send.direction = 1;
    // Same lengths and fixed bytes as Ack, so only the direction keeps the two apart.
    send.segments = {{T::ArrayNone, "SD1", 4}};

    // Each row lists all the lines its document may give. A change that makes one fault trigger a
    // second finding therefore fails here, even if the first line is still right.
    const std::vector<Case> table = {
        {"clean: a Send and a Receive frame of the same layout are told apart by direction",
         {{0, Poll()},
          {1, Ack()},
          {2, send},
          {3,
           [] {
               // The added block check makes this frame longer than the six bytes of ACK_RX, so
               // the two are told apart although both are Receive frames. The range ends at T[1],
               // the item just before the check.
               auto f = Ack();
               f.name = "DEF";
               f.tail = {0x03, BccMarker};
               f.bccRange = "H[1]~T[1]";
               return f;
           }()}},
         {}},
        {"a range past the header",
         {{0,
           [] {
               auto f = Poll();
               // The header has two bytes, so position 9 does not exist. The end T[0] gives no
               // line of its own here.
               f.bccRange = "H[9]~T[0]";
               return f;
           }()}},
         {"frame 0 POLL: the BCC range H[9]~T[0] names header byte 9, the header has 2 bytes"}},
        {"a range in a frame without a header",
         {{3,
           [] {
               auto f = Poll();
               // The range is the usual one, but without a header even H[1] points nowhere, and
               // the line says "none" in place of a count.
               f.header = {};
               return f;
           }()}},
         {"frame 3 POLL: the BCC range H[1]~T[1] names header byte 1, the header has none"}},
        {"a letter other than H and T",
         {{0,
           [] {
               auto f = Poll();
               // The letter is examined before the position, so the 1 behind the X is not judged.
               f.bccRange = "X[1]~T[0]";
               return f;
           }()}},
         {"frame 0 POLL: the BCC range X[1]~T[0]: the letter 'X' is neither H (header) nor T "
          "(tail)"}},
        {"a range that covers the check itself",
         {{0,
           [] {
               auto f = Poll();
               // The tail is 0x04 and the block check, so T[2] exists but is the very byte to be
               // computed.
               f.bccRange = "H[1]~T[2]";
               return f;
           }()}},
         {"frame 0 POLL: the BCC range H[1]~T[2] names tail item 2, which is [BCC] itself: a "
          "check cannot cover itself"}},
        {"a range past the tail",
         {{0,
           [] {
               auto f = Poll();
               f.bccRange = "H[1]~T[5]";
               return f;
           }()}},
         {"frame 0 POLL: the BCC range H[1]~T[5] names tail item 5, the tail has 2 items"}},
        {"a range backwards",
         {{0,
           [] {
               auto f = Poll();
               // Both ends exist, T[1] as 0x04 and H[2] as '0'. Only their order is wrong, as the
               // header comes before the tail.
               f.bccRange = "T[1]~H[2]";
               return f;
           }()}},
         {"frame 0 POLL: the BCC range T[1]~H[2] starts after it ends"}},
        {"[BCC] typed, BCC Setting never confirmed",
         {{0,
           [] {
               auto f = Poll();
               // The block check is the third tail item here, so the fixed range of the Default
               // rule ends at 3 - 1 = 2. The stored T[0] is what makes the line say that BCC
               // Setting was not confirmed; the next case stores T[1] and gets the shorter line.
               f.tail = {0x02, 0x03, BccMarker};
               f.bccRule = 1;
               f.bccRange = "H[1]~T[0]";
               return f;
           }()}},
         {"frame 0 POLL: the Default rule's stored range H[1]~T[0] is not its fixed "
          "H[1]~T[BCC-1] (T[2] for this tail): BCC Setting was not confirmed since [BCC] was "
          "typed; open BCC Setting and press OK"}},
        {"the Default rule's range made for another tail",
         {{0,
           [] {
               auto f = Poll();
               // The range H[1]~T[1] comes from Poll, where the check was the second item. With
               // one more byte before the check it would have to end at T[2].
               f.tail = {0x02, 0x03, BccMarker};
               f.bccRule = 1;
               return f;
           }()}},
         {"frame 0 POLL: the Default rule's stored range H[1]~T[1] is not its fixed "
          "H[1]~T[BCC-1] (T[2] for this tail); open BCC Setting and press OK"}},
        {"[BCC] and no rule",
         {{0,
           [] {
               auto f = Poll();
               // The range stays valid, so the missing rule is the only thing reported.
               f.bccRule = 0;
               return f;
           }()}},
         {"frame 0 POLL: the tail holds [BCC] but no check rule is set (rule 0)"}},
        {"[BCC] and no data type",
         {{0,
           [] {
               auto f = Poll();
               // Poll leaves this field at its default, which the linter accepts; 0 is the value
               // that means neither kind.
               f.bccDataType = 0;
               return f;
           }()}},
         {"frame 0 POLL: the tail holds [BCC] but its data type is 0, neither ASCII nor Hex"}},
        {"a rule and no [BCC]",
         {{1, noBcc}},
         {"frame 1 ACK_RX: the check rule XOR 2 is set, but the tail holds no [BCC]: the module "
          "computes no check"}},
        {"a mask rule without a mask",
         {{0, sum2}},
         {"frame 0 POLL: the check rule SUM 2 takes a mask, and none is stored"}},
        {"[BCC] twice",
         {{0,
           [] {
               auto f = Poll();
               // The range still ends at T[1], before the first of the two checks, so only the
               // repetition is reported.
               f.tail = {0x04, BccMarker, BccMarker};
               return f;
           }()}},
         {"frame 0 POLL: the tail holds [BCC] 2 times; a frame has one block check"}},
        {"two frames of the same layout",
         {{1, Ack()},
          {4,
           [] {
               auto f = Ack();
               // Only the name differs, and a name is not sent, so the layouts are equal. The
               // finding goes to the higher number, frame 4, and mentions frame 1.
               f.name = "ACK2";
               return f;
           }()}},
         {"frame 4 ACK2: no byte string tells it from frame 1 ACK_RX (both Receive, the same "
          "layout): the module and the monitor take every such frame for both"}},
        {"a frame whose byte strings another accepts too",
         {{1, Ack()},
          {2,
           {.name = "ACK_AB",
            .direction = 2,
            .header = {0x06},
            .segments = {{T::ConstAscii, "AB", 2}, {T::ArrayNone, "RD1", 2}},
            .tail = {0x03}}}},
         {"frame 2 ACK_AB: every byte string it accepts, frame 1 ACK_RX accepts too (both "
          "Receive): it is never told apart"}},
        {"longer than a monitor record",
         {{0,
           {.name = "BIG",
            .header = {0x02},
            .segments = {{T::ArrayConvert, "SD1", 300}},
            .tail = {0x03}}}},
         {"frame 0 BIG: is 602 bytes on the line; a monitor record carries 512",
          "frame 0 BIG: the segment editor's OK refuses it: Invalid Segment Size (Input Error)"}},
        {"an array of size 0",
         {{0,
           {.name = "Z",
            .header = {0x02},
            .segments = {{T::ArrayNone, "SD1", 0}},
            .tail = {0x03}}}},
         {"frame 0 Z: segment 1: the array SD1 has size 0 and carries no byte"}},
        {"a segment after an unused one",
         {{0,
           {.name = "GAP",
            .header = {0x02},
            .segments = {{T::ConstAscii, "A", 1}, {}, {T::ConstAscii, "B", 1}},
            .tail = {0x03}}}},
         {"frame 0 GAP: segment 3 is used after the unused segment 2: the module receives the "
          "used segments only, numbered with a gap"}},
        {"a type no frame stores",
         {{0,
           {.name = "ODD",
            .header = {0x02},
            .segments = {{T::ArrayUnset, "SD1", 2}},
            .tail = {0x03}}}},
         {"frame 0 ODD: segment 1 has the type code 4, which is neither CONST nor ARRAY: no "
          "byte of it goes on the line"}},
        {"a hex constant with 00",
         {{0,
           {.name = "NUL",
            .header = {0x02},
            .segments = {{T::ConstHex, std::string("\x41\0\x42", 3), 3}},
            .tail = {0x03}}}},
         {"frame 0 NUL: segment 1: the hex constant holds the byte 00 (its byte 2), which ends "
          "a constant's text"}},
        {"a hex constant past its field",
         {{0,
           {.name = "LONG",
            .header = {0x02},
            .segments = {{T::ConstHex, std::string(31, 'x'), 40}},
            .tail = {0x03}}}},
         {"frame 0 LONG: segment 1: a hex constant of 40 bytes; its field holds at most 31"}},
        {"a header of 8 bytes",
         {{0, {.name = "H8", .header = {1, 2, 3, 4, 5, 6, 7, 8}, .tail = {0x03}}}},
         {"frame 0 H8: the header holds 8 bytes and no end marker; the editor keeps at most 7"}},
        {"no byte at all",
         {{0, {.name = "NONE"}}},
         {"frame 0 NONE: holds no byte: its header, segments and tail are empty"}},
        {"a Receive frame without a fixed byte",
         {{0, {.name = "RAW", .direction = 2, .segments = {{T::ArrayNone, "RD1", 4}}}}},
         {"frame 0 RAW: a Receive frame without a fixed byte (no header, constant or tail): "
          "the module has nothing to find where it begins or ends"}},
        {"no direction",
         {{0, {.name = "NODIR", .direction = 0, .header = {0x02}, .tail = {0x03}}}},
         {"frame 0 NODIR: has no direction (stored 0): it is neither a Send nor a Receive frame"}},
        {"an immediate response no frame is",
         {{1,
           [] {
               auto f = Ack();
               // No frame in this document is called ANSWER, so the reference cannot be resolved.
               f.immediateResponse = "ANSWER";
               return f;
           }()}},
         {"frame 1 ACK_RX: names the immediate response ANSWER, which no frame is: the save "
          "refuses it"}},
        {"an immediate response with an array without Convert",
         {{1,
           [] {
               auto f = Ack();
               // The frame names itself. The name is found this time, but the frame it leads to
               // has an array without Convert, which is the reason for the refusal.
               f.immediateResponse = "ACK_RX";
               return f;
           }()}},
         {"frame 1 ACK_RX: names the immediate response ACK_RX, frame 1 ACK_RX, whose segment 1 "
          "is an array without Convert: the save refuses it"}},
        {"a Send frame keeps a hidden immediate response",
         {{0,
           [] {
               auto f = Poll();
               // The name is found and the array of Poll has Convert, so neither of the two
               // refusals above applies. What remains is a response stored in a Send frame.
               f.immediateResponse = "POLL";
               return f;
           }()}},
         {"frame 0 POLL: a Send frame that keeps the immediate response POLL (the editor hides "
          "the field for Send frames; the module receives it)"}},
        {"a frame that is not defined still names a response",
         {{0, Poll()},
          {5,
           [] {
               auto f = Ack();
               // The empty name makes the frame undefined, which is why the line starts with
               // "frame 5:" alone. Its response is still examined, since the save would refuse it.
               f.name = "";
               f.immediateResponse = "GONE";
               return f;
           }()}},
         {"frame 5: is not defined but names the immediate response GONE, which no frame is: "
          "the save refuses it"}},
        {"a name two frames share",
         {{0, Poll()},
          {7,
           [] {
               auto f = Ack();
               // The layout and direction differ from those of frame 0, so only the shared name is
               // reported, on the later of the two frames.
               f.name = "POLL";
               return f;
           }()}},
         {"frame 7 POLL: has the name of frame 0 POLL: an immediate response naming it means "
          "the first"}},
        {"what the segment editor refuses",
         {{0,
           [] {
               auto f = Poll();
               // Index 1 is the second segment, which the editor's message counts as 2. Poll is a
               // Send frame, and the sound Send frames here take their arrays from SD1.
               f.segments[1].data = "RD1";
               return f;
           }()}},
         {"frame 0 POLL: the segment editor's OK refuses it: Invalid Array (Input Error:2th "
          "Segment)"}},
    };
    for (const Case& c : table)
        EXPECT_EQ(Lines(DocumentOf(c.frames)), c.lines) << c.what;
}

TEST(FrameLint, FindingsComeInFrameOrderWithTheListsNumbers) {
    FrameSpec named = Ack();
    named.name = "ACK2";
    // The frames are handed over as 9, 2, 5 to show that the findings follow the frame numbers and
    // not this order. Frames 2 and 9 have equal layouts, and the pair is reported once, on frame
    // 9.
    const Image image = DocumentOf({{9, Ack()}, {2, named}, {5, {.name = "NONE"}}});
    const std::vector<LintFinding> findings = LintDocument(image);
    // Stops the test before the indexing below if the count is wrong.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].frame, 5);
    EXPECT_EQ(findings[1].frame, 9);
    // A search from the right limited to position 0 finds the text only at the very start, so this
    // compares the beginning of the line and leaves its full wording to the table.
    EXPECT_EQ(LintLine(image, findings[1])
                  .rfind("frame 9 ACK_RX: no byte string tells it from "
                         "frame 2 ACK2",
                         0),
              0u);
}

}  // namespace
}  // namespace velk::test
