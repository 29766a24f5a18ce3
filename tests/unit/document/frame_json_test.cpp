/*
 * Tests the JSON form of a frame document from three sides: round trips through ExportDocument and
 * ImportDocument, the messages for documents that import refuses, and the lines DiffDocuments
 * gives for two exports. The images come from editor input passed through BuildFrameRecord, from
 * direct writes to single fields, or from random bytes. The refusal tables start from JSON text
 * instead. They separate two kinds of failure: one from the dialogs' checks sets the result's
 * refusal, while one in the document's structure leaves it empty and gives only the error text.
 */
#include "document/frame_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "document/download_image.h"
#include "document/frame_checks.h"
#include "document/frame_file.h"

namespace velk {
namespace {

// A text that does not parse is recorded as a failure and gives a null Json, so the empty optional
// is not read. A fatal assertion cannot be used here, because it needs a function that returns
// void.
Json Parse(const std::string& text) {
    JsonError error;
    std::optional<Json> j = ParseJson(text, &error);
    EXPECT_TRUE(j) << error.message << " in " << text;
    return j ? *j : Json();
}

// A document made the way the editor makes one: every frame through its checks.
class FrameJson : public ::testing::Test {
  protected:
    // The test library builds a new fixture for each test, so each one starts from the defaults
    // and no frame carries over.
    FrameJson() { ResetToDefaults(image); }

    // Stores a frame only if the editor's checks pass. The assertion leaves this helper alone, not
    // the test that called it, so after a refusal the test goes on with frame n unchanged.
    void Add(int n, FrameEditorInput input) {
        Checked<FrameRecord> record = BuildFrameRecord(input);
        ASSERT_TRUE(record) << record.Refused().Line();
        record->StoreTo(image, n);
    }
    // The direction is the position in the selection list, 0 for Send and 1 for Receive, one below
    // the number the record stores. The BCC state is taken from a default record, so a test sets
    // only the fields it is about.
    static FrameEditorInput Input(const std::string& name, int direction) {
        FrameEditorInput in;
        in.name = name;
        in.directionSelection = direction;
        in.bcc = EditorBccState::FromSettings(FrameRecord().Bcc());
        return in;
    }
    // Sets exactly one of the two options. In the constant list the first option is hex and the
    // second ASCII, so "7f01" goes with true and plain text with false. The size is text, as typed
    // in the dialog, and stays empty for constants.
    static SegmentInput Seg(int list, bool first, const std::string& data,
                            const std::string& size = "") {
        SegmentInput s;
        s.typeList = list;
        s.firstOption = first;
        s.secondOption = !first;
        s.data = data;
        s.size = size;
        return s;
    }

    ImportResult Import(const std::string& text, Image& out, int32_t& port) {
        return ImportDocument(Parse(text), out, port);
    }

    Image image;
};

TEST_F(FrameJson, ExportImportExportIsStable) {
    image.SetU16(doc::kChannel, 422);
    image.SetU8(doc::kStation, 31);
    image.SetU16(doc::kCommFormat, 0x00E9);  // 76800, 8, Even, 2
    // The field has 21 bytes, while import takes at most 20 characters. The last one here is
    // beyond ASCII and so also tests the change to UTF-8 and back.
    image.SetText(doc::kInitCommand, 21, "AT&F\xE9");

    FrameEditorInput a = Input("S\xE9ND", 0);
    a.header = "[STX][\xB0][del]";
    // The quotes and the tab need escaping in the JSON text, and FF needs the Latin-1 conversion.
    // Segments 0, 2, 3 and 7 are filled, so the slot numbers must survive the gaps between them.
    a.segments[0] = Seg(kTypeListConst, false, "Hello, \"world\"\t\xFF");
    a.segments[2] = Seg(kTypeListConst, true, "7f01");
    a.segments[3] = Seg(kTypeListArray, true, "SD1", "100");
    a.segments[7] = Seg(kTypeListArray, false, "SD2", "7");
    a.tail = "[ETX][BCC][CR]";
    a.bcc.rule = 5;
    a.bcc.dataType = 2;
    a.bcc.range = ParseBccRange("H[2]~T[9]");
    a.bcc.maskOperator = 2;
    a.bcc.maskValue = 0x0F;
    // BuildFrameRecord gets the input and not the image, so frame 0 can name RECV before that
    // frame is stored.
    a.immediateResponse = "RECV";
    Add(0, a);
    FrameEditorInput b = Input("RECV", 1);
    b.segments[1] = Seg(kTypeListArray, true, "RD3.", "4");
    b.segments[4] = Seg(kTypeListArray, true, "RD3.", "4");
    // Frame 63 is the last index import takes, so together with frame 0 both ends of the range are
    // covered.
    Add(63, b);

    Json exported = ExportDocument(image, 3);
    // This image is not reset to the defaults, so the values compared below must come from import
    // or from the image's own initial state.
    Image back;
    int32_t port = 0;
    ImportResult r = ImportDocument(exported, back, port);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(port, 3);
    EXPECT_EQ(DumpJson(ExportDocument(back, port)), DumpJson(exported));
    // The records come back byte for byte.
    for (int n : {0, 63})
        EXPECT_TRUE(FrameRecord::From(back, n) == FrameRecord::From(image, n)) << n;
    EXPECT_EQ(back.U16(doc::kCommFormat), 0x00E9);
    EXPECT_EQ(back.Text(doc::kInitCommand, 21), "AT&F\xE9");
}

TEST_F(FrameJson, CommFormsAndOddValues) {
    // FFFF stands for no setting and exports as null, while 000C has a baud code without a list
    // entry and exports as a raw number. 0115 is 0015 with bit 8 added, so the pair shows that the
    // extra bit is not lost.
    for (uint16_t f : {uint16_t{0xFFFF}, uint16_t{0x000C}, uint16_t{0x0115}, uint16_t{0x0015}}) {
        image.SetU16(doc::kCommFormat, f);
        // 500 is not one of the channels that have a label, yet the number must come back
        // unchanged.
        image.SetU16(doc::kChannel, 500);
        Json j = ExportDocument(image, 0);
        Image back;
        int32_t port = 0;
        ASSERT_TRUE(ImportDocument(j, back, port).ok) << f;
        EXPECT_EQ(back.U16(doc::kCommFormat), f);
        EXPECT_EQ(back.U16(doc::kChannel), 500);
    }
    image.SetU16(doc::kCommFormat, 0xFFFF);
    EXPECT_TRUE(ExportDocument(image, 0)["basic"]["comm"].is_null());
    image.SetU16(doc::kCommFormat, 0x000C);  // baud code 12 is not in the list
    EXPECT_EQ(DumpJsonCompact(ExportDocument(image, 0)["basic"]["comm"]), "{\"raw\": 12}");
}

TEST_F(FrameJson, ImportRunsTheDialogsChecksInTheirOrder) {
    // Each row is one frame object, which the loop wraps in a full document. Two rows have an
    // empty name, yet the expected message is about the mask or the constant, which shows which
    // check speaks first. Segment numbers in the messages count from 1, so slot 2 gives "2th
    // Segment".
    struct Case {
        const char* frame;
        const char* error;  // nullptr: accepted
    } cases[] = {
        // The BCC dialog's OK comes before the editor's.
        {R"({"index": 0, "name": "", "tail": "[BCC]", "bcc": {"rule": "XOR 2", "mask": ""}})",
         R"(frame 0 "": Computer Link: Mask is not defined.)"},
        {R"({"index": 4, "name": "B", "tail": "[BCC]", "bcc": {"rule": "SUM 1", "range": ""}})",
         R"(frame 4 "B": Computer Link: BCC range is not defined.)"},
        // Without [BCC] in the tail the dialog never opens.
        {R"({"index": 0, "name": "A", "tail": "[ETX]", "bcc": {"rule": "XOR 2", "mask": ""}})",
         nullptr},
        {R"({"index": 0, "name": "", "segments": [{"slot": 2, "type": "ConstAscii", "text": ""}]})",
         R"(frame 0 "": Input Error:2th Segment: Constant is not defined.)"},
        {R"({"index": 63, "name": "A", "direction": 0})",
         R"(frame 63 "A": Input Error: Tx/Rx is not selected.)"},
        {R"({"index": 0, "name": "A", "header": "[1][2][3][4][5][6][7][8]"})",
         R"(frame 0 "A": Header input error: Too many header!!)"},
        {R"({"index": 0, "name": "A", "segments": [{"slot": 1, "type": "ArrayNone", "name": "SD1", "size": 0}]})",
         R"(frame 0 "A": Input Error:1th Segment: Invalid Array Size)"},
        {R"({"index": 0, "name": "A", "direction": "Receive", "segments": [{"slot": 1, "type": "ArrayNone", "name": "SD1", "size": 3}]})",
         R"(frame 0 "A": Input Error:1th Segment: Invalid Array)"},
        // The editor refuses it without a message; the line says why.
        {R"({"index": 2, "name": "L", "segments": [{"slot": 3, "type": "ArrayNone", "name": "SDXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "size": 3}]})",
         R"(frame 2 "L": segment 3: an array name takes at most 31 characters)"},
        // A name that would drive a terminal is shown escaped.
        {"{\"index\": 1, \"name\": \"\\u001b[2J\", \"direction\": 0}",
         "frame 1 \"\\u001b[2J\": Input Error: Tx/Rx is not selected."},
    };
    for (const auto& c : cases) {
        Image out;
        int32_t port = 0;
        ImportResult r = Import(
            std::string(R"({"format": "velk-frame", "version": 1, "frames": [)") + c.frame + "]}",
            out, port);
        EXPECT_EQ(r.ok, c.error == nullptr) << c.frame << ": " << r.error;
        // A refusal here must come from the dialogs' checks. If the same document failed as a
        // structure error, the refusal would be empty and this line would catch it.
        EXPECT_EQ(r.refusal.has_value(), c.error != nullptr) << c.frame;
        // Accepted rows have a null pointer here, which must not be compared with a string.
        if (c.error) {
            EXPECT_EQ(r.error, c.error) << c.frame;
        }
    }
}

// With the Default rule, import works out the range itself and drops the one in the document.
// Three items stand before [BCC], so H[5]~T[9] becomes 1 to 3. The mask is kept: "^12" gives
// operator 3 and the hexadecimal value 12.
TEST_F(FrameJson, DefaultRuleTakesTheTailItemCount) {
    Image out;
    int32_t port = 0;
    ImportResult r = Import(
        R"({"format": "velk-frame", "version": 1, "frames": [
            {"index": 2, "name": "D", "tail": "[STX][ETX][ETB][BCC]",
             "bcc": {"rule": "Default", "range": "H[5]~T[9]", "mask": "^12"}}]})",
        out, port);
    ASSERT_TRUE(r.ok) << r.error;
    BccSettings b = FrameRecord::From(out, 2).Bcc();
    EXPECT_EQ(b.rule, 1);
    EXPECT_EQ(b.range.StartIndex(), 1);
    EXPECT_EQ(b.range.EndIndex(), 3);
    EXPECT_EQ(b.maskOperator, 3);
    EXPECT_EQ(b.maskValue, 0x12);
}

TEST_F(FrameJson, SchemaErrorsNameTheFrameAndKey) {
    // The errors are parts of messages, not whole ones. The row for "SUM 3", for example, gives
    // just the start of the list of rules, so adding a rule at the end does not break it.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"([])", "must be an object"},
        {R"({"version": 1})", "\"format\" is missing"},
        {R"({"format": "other", "version": 1})", "\"format\" must be \"velk-frame\""},
        {R"({"format": "velk-frame", "version": 2})",
         "\"version\" must be a whole number from 1 to 1"},
        {R"({"format": "velk-frame", "version": 1, "extra": 1})", "unknown key \"extra\""},
        {R"({"format": "velk-frame", "version": 1, "portIndex": 9})",
         "\"portIndex\" must be 0 to 7 or 15"},
        {R"({"format": "velk-frame", "version": 1, "basic": {"station": 256}})",
         "basic: \"station\" must be a whole number from 0 to 255"},
        {R"({"format": "velk-frame", "version": 1, "basic": {"initCommand": "123456789012345678901"}})",
         "basic: \"initCommand\" takes at most 20 characters"},
        {R"({"format": "velk-frame", "version": 1, "basic": {"comm": {"baudrate": "1234"}}})",
         "basic.comm: \"baudrate\" must be one of the Baudrate list's entries"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 64, "name": "A"}]})",
         "frames: \"index\" must be a whole number from 0 to 63"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A"}, {"index": 1, "name": "B"}]})",
         "frame index 1 appears twice"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "\u20ac"}]})",
         "frame 1: \"name\" holds a character beyond Latin-1"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "tail": 5}]})",
         "frame 1: \"tail\" must be a string"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "direction": "Up"}]})",
         "frame 1: \"direction\" must be one of Send, Receive or a number"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "segments": [{"slot": 1, "type": "ConstAscii", "text": "A"}, {"slot": 1, "type": "None"}]}]})",
         "slot 1 appears twice"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "segments": [{"slot": 2, "type": "ArrayNone", "name": "SD1"}]}]})",
         "frame 1 segments slot 2: \"size\" is missing"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "segments": [{"slot": 2, "type": 4, "name": "SD1", "size": 1}]}]})",
         "frame 1 segments slot 2: \"type\" 4 cannot be edited"},
        {R"({"format": "velk-frame", "version": 1, "frames": [{"index": 1, "name": "A", "bcc": {"rule": "SUM 3"}}]})",
         "frame 1 bcc: \"rule\" must be one of Default, SUM 1"},
    };
    for (const auto& c : cases) {
        Image out;
        int32_t port = 0;
        ImportResult r = Import(c.json, out, port);
        EXPECT_FALSE(r.ok) << c.json;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.json << " gave: " << r.error;
        // These documents fail on their structure, before a dialog's check has refused a frame, so
        // the refusal must stay empty.
        EXPECT_FALSE(r.refusal) << c.json;
    }
}

TEST_F(FrameJson, DiffNamesFieldsByFrame) {
    FrameEditorInput a = Input("ONE", 0);
    a.tail = "[ETX]";
    Add(1, a);
    // The copy is taken after frame 1 is stored, so the two images differ only by the edits that
    // follow.
    Image other = image;
    other.SetU8(doc::kDelayTime, 9);
    // The record is a copy of the frame's bytes. The new tail does not reach the image until
    // StoreTo writes it back.
    FrameRecord r = FrameRecord::From(other, 1);
    r.SetTail(TextToTail("[ETX][BCC]"));
    r.StoreTo(other, 1);
    FrameRecord extra = FrameRecord::From(other, 4);
    // Frame 4 has no name in the defaults. Giving it one is enough to make it count as defined, so
    // the diff reports it as a frame found on one side and does not list its fields.
    extra.SetName("NEW");
    extra.StoreTo(other, 4);
    std::vector<std::string> lines =
        DiffDocuments(ExportDocument(image, 0), ExportDocument(other, 0), "a.frm", "b.frm");
    // The order is part of the check: the basic parameters come first, then the frames by index.
    // The label passed for the second document appears in the line for frame 4.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "basic.delayTime: 0 | 9",
                         "frame 1 \"ONE\": tail: \"[ETX]\" | \"[ETX][BCC]\"",
                         "frame 4 \"NEW\": defined in b.frm only",
                     }));
    EXPECT_TRUE(
        DiffDocuments(ExportDocument(image, 0), ExportDocument(image, 0), "a", "b").empty());
}

// A comm block set on one side only: each side's fields show against "(none)".
TEST_F(FrameJson, DiffShowsFieldsOfOneSideOnly) {
    // FFFF makes comm null on the left, while the right side has an object with four fields. Null
    // is itself a value, so it gets its own line before the fields.
    Image unset = image;
    unset.SetU16(doc::kCommFormat, 0xFFFF);
    std::vector<std::string> lines =
        DiffDocuments(ExportDocument(unset, 0), ExportDocument(image, 0), "a", "b");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "basic.comm: null | (none)",
                         "basic.comm.baudrate: (none) | \"9600\"",
                         "basic.comm.dataBits: (none) | 8",
                         "basic.comm.parity: (none) | \"None\"",
                         "basic.comm.stopBits: (none) | 1",
                     }));
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// Garbage frame files go through export, the JSON text and import without
// harm; whatever import accepts exports the same way again.
TEST(FrameJsonGarbage, ExportOfAnyImageReadsBackOrIsRefused) {
    // The seed is fixed, so the random images are the same on each run.
    std::mt19937 rng(11);
    int accepted = 0;
    for (int round = 0; round < 200; ++round) {
        Image image;
        ResetToDefaults(image);
        // Odd rounds limit the bytes to what the editor could store, which gives import something
        // to accept. Even rounds leave the records random apart from the first letter of the name.
        const bool plausible = round % 2 == 1;
        for (int n = 0; n < kFrameCount; n += 1 + static_cast<int>(rng() % 9)) {
            // Writes straight into the image and so goes around the setters of FrameRecord, which
            // lets values in that no dialog would store.
            uint8_t* r = image.data() + Image::FrameOffset(n);
            for (int i = 0; i < kFrameRecordSize; ++i)
                r[i] = static_cast<uint8_t>(rng());
            // A letter from A to Z keeps the first byte of the name from being zero, so the frame
            // has a name to export.
            r[rec::kName] = 'A' + static_cast<char>(rng() % 26);
            if (plausible) {
                // What the editor could have stored, with random header bytes.
                r[rec::kName + 1] = 0;
                // The direction is a 16-bit value with its low byte first, so these two bytes
                // together give 1 or 2.
                r[rec::kDirection] = static_cast<uint8_t>(1 + rng() % 2);
                r[rec::kDirection + 1] = 0;
                // An end marker in the eighth byte leaves at most seven header items, as eight are
                // refused.
                r[rec::kHeader + 7] = EndMarker;
                std::memset(r + rec::kSegments, 0, kSegmentCount * kSegmentSize);
                // A marker in the first byte makes the tail empty. Without [BCC] there, the BCC
                // dialog's checks do not run, so the random BCC fields do not get the frame
                // refused by them.
                r[rec::kTail] = EndMarker;
                r[rec::kImmediateResponse] = 0;
            }
        }
        for (int i = 2; i < 32; ++i)
            image.SetU8(i, static_cast<uint8_t>(rng()));
        // Has to follow the random fill, which would otherwise overwrite it. The value is 0 to 50.
        if (plausible)
            image.SetU8(doc::kResponseWait, static_cast<uint8_t>(rng() % 51));
        NormaliseSegments(image);
        const int32_t ports[] = {0, 1, 2, 3, 15};
        Json exported = ExportDocument(image, ports[rng() % 5]);
        std::optional<Json> parsed = ParseJson(DumpJson(exported), nullptr);
        ASSERT_TRUE(parsed);
        // The JSON text has to carry the document without loss before the result of import can say
        // anything about import itself.
        ASSERT_EQ(*parsed, exported);
        Image back;
        int32_t port = 0;
        ImportResult r = ImportDocument(*parsed, back, port);
        // Random bytes may well be refused, but then there must be a message to show.
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        ++accepted;
        EXPECT_EQ(DumpJson(ExportDocument(back, port)), DumpJson(exported));
    }
    // Without this bound the test would still pass if import refused all the images.
    EXPECT_GT(accepted, 10);
}

}  // namespace
}  // namespace velk
