// The segment editor driven through its widgets, offscreen.

#include <QTest>
#include <cstring>

#include "document/frame_checks.h"
#include "gui/document/ui/document_dialogs_fixture.h"

namespace velk::test {
namespace {

using Dialog = SgEditorDialog;

// The dialog takes a zero-based frame index and shows a one-based number, so index 0 reads 1st and
// index 63 reads 64th.
TEST_F(DocumentDialogs, TitlesCountFromOne) {
    const std::pair<int, const char*> cases[] = {{0, "The 1st Main Frame"},
                                                 {1, "The 2nd Main Frame"},
                                                 {2, "The 3rd Main Frame"},
                                                 {20, "The 21th Main Frame"},
                                                 {63, "The 64th Main Frame"}};
    for (auto [n, title] : cases) {
        std::string shown;
        // The title is copied out while the dialog is live and compared after Edit returns. The
        // reference passed to the handler is meant for use inside the handler only.
        Edit(n, [&](Dialog& d) {
            shown = d.windowTitle().toStdString();
            Click(d, sg::kCancel);
        });
        EXPECT_EQ(shown, title);
    }
    // dialogNames gathers one entry for each dialog run, so after the loop the front entry belongs
    // to the first case.
    EXPECT_EQ(shell.dialogNames.front(), "SgEditor");
}

// Each field is offered five characters more than its limit and must keep exactly the limit. A
// size field, for example, gets eight digits and holds three.
TEST_F(DocumentDialogs, InputLimits) {
    const std::pair<int, int> limits[] = {
        {sg::kName, 15},  {sg::kHeader, 40}, {sg::kImmediateResponse, 15},
        {sg::kTail, 40},  {sg::Data(1), 62}, {sg::Data(8), 62},
        {sg::Size(1), 3}, {sg::Size(8), 3}};
    Edit(0, [&](Dialog& d) {
        for (auto [id, limit] : limits) {
            QLineEdit* e = d.ItemAs<QLineEdit>(id);
            // A failed ASSERT leaves only this lambda, which is enough to keep the null pointer
            // from being used below.
            ASSERT_TRUE(e) << id;
            // The field may already show text from the frame, and that text would count against
            // the limit.
            e->clear();
            for (int i = 0; i < limit + 5; ++i)
                e->insert(QString(QChar(u'0' + i % 10)));
            EXPECT_EQ(e->text().size(), limit) << id;
        }
        Click(d, sg::kCancel);
    });
}

// Sixteen letters, A to P, go in one at a time. The field refuses the P, and the fifteen it holds
// must all reach the record, with none lost to a terminator.
TEST_F(DocumentDialogs, NameOfFifteenCharactersIsStoredWhole) {
    int result = Edit(4, [&](Dialog& d) {
        QLineEdit* e = d.ItemAs<QLineEdit>(sg::kName);
        for (char c : std::string("ABCDEFGHIJKLMNOP"))
            e->insert(QString(QChar(c)));
        Click(d, sg::kOk);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Frame(4).Name(), "ABCDEFGHIJKLMNO");
}

// Writes a frame straight into the working image, opens the editor on it, and checks every widget
// against the record. Pressing OK without an edit then shows that parsing the displayed text gives
// the same header, segment and array count back.
TEST_F(DocumentDialogs, OpeningShowsTheStoredFrame) {
    FrameRecord r = Frame(9);
    r.SetName("SHOWN");
    // The record stores the direction from one while the list selects from zero, so 2 here appears
    // as selection 1, Receive.
    r.SetDirection(2);
    // Header and tail have eight slots, and the unused ones must hold EndMarker. A byte with a
    // control name is shown by that name, and others as the character: 0x02 gives [STX], 0x41
    // gives [A] and 0xB0 gives the degree sign.
    r.SetHeader({0x02, 0x41, 0xB0, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    r.SetTail({0x03, BccMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    r.SetImmediateResponse("SHOWN");
    // Here k counts from zero, while the dialog's segment numbers count from one. The 32 data
    // bytes are cleared first so nothing old trails the new text, and strlen means the data cannot
    // contain a zero byte.
    auto seg = [&](int k, SegmentType t, const char* data, uint16_t size) {
        r.SetSegmentType(k, t);
        std::memset(r.SegmentData(k), 0, 32);
        std::memcpy(r.SegmentData(k), data, std::strlen(data));
        r.SetSegmentSize(k, size);
    };
    seg(0, SegmentType::ConstAscii, "AB", 2);
    seg(1, SegmentType::ConstHex, "\x0A\x1B", 2);
    seg(2, SegmentType::ArrayConvert, "RD1", 10);
    // This is the last segment set up. The fifth stays unused, which is what the final row of the
    // table below expects.
    seg(3, SegmentType::ArrayNone, "RD2", 5);
    r.StoreTo(app.document.document.working, 9);

    Edit(9, [&](Dialog& d) {
        EXPECT_EQ(d.GetItemText(sg::kName), "SHOWN");
        EXPECT_EQ(d.ListSelection(sg::kDirection), 1);
        EXPECT_TRUE(d.IsShown(sg::kImmediateLabel));
        EXPECT_TRUE(d.IsShown(sg::kImmediateResponse));
        EXPECT_EQ(d.GetItemText(sg::kImmediateResponse), "SHOWN");
        EXPECT_EQ(d.GetItemText(sg::kHeader), "[STX][A][\u00B0]");
        EXPECT_EQ(d.GetItemText(sg::kTail), "[ETX][BCC]");

        // Row s - 1 describes segment s. Both constant kinds share list entry 1 and both array
        // kinds share entry 2; the option buttons tell them apart, the first meaning HEX or
        // Convert and the second ASCII or None. An unused segment has entry 0, with the first
        // option checked.
        struct Want {
            int list;
            const char* data;
            bool first, second;
            const char* firstText;
            bool sizeShown;
            const char* size;
        } want[] = {{1, "AB", false, true, "HEX", false, ""},
                    {1, "0A1B", true, false, "HEX", false, ""},
                    {2, "RD1", true, false, "Convert", true, "10"},
                    {2, "RD2", false, true, "Convert", true, "5"},
                    {0, "", true, false, "HEX", false, ""}};
        for (int s = 1; s <= 5; ++s) {
            const Want& w = want[s - 1];
            EXPECT_EQ(d.ListSelection(sg::TypeList(s)), w.list) << s;
            EXPECT_EQ(d.IsShown(sg::Data(s)), w.list != 0) << s;
            // For an unused segment the data field is hidden, so its text is not compared.
            if (w.list) {
                EXPECT_EQ(d.GetItemText(sg::Data(s)), w.data) << s;
            }
            EXPECT_EQ(d.IsChecked(sg::FirstOption(s)), w.first) << s;
            EXPECT_EQ(d.IsChecked(sg::SecondOption(s)), w.second) << s;
            EXPECT_EQ(d.GetItemText(sg::FirstOption(s)), w.firstText) << s;
            EXPECT_EQ(d.IsShown(sg::Size(s)), w.sizeShown) << s;
            EXPECT_EQ(d.IsShown(sg::SizeLabel(s)), w.sizeShown) << s;
            // Constants also have a stored size, 2 in this frame, but the editor shows a size only
            // for arrays.
            if (w.sizeShown) {
                EXPECT_EQ(d.GetItemText(sg::Size(s)), w.size) << s;
            }
        }
        EXPECT_FALSE(d.IsShown(sg::kControlWord));
        // The record goes back unchanged.
        Click(d, sg::kOk);
    });
    FrameRecord back = Frame(9);
    // Compares the eight header bytes, markers included, so a changed filler slot would also be
    // caught.
    EXPECT_EQ(std::memcmp(back.data() + rec::kHeader, r.data() + rec::kHeader, 8), 0);
    EXPECT_EQ(back.SegmentText(1), "\x0A\x1B");
    EXPECT_EQ(back.SegmentSize(1), 2);
    // The frame has two arrays, but the count covers only the ArrayNone kind: RD2 counts and RD1,
    // a converted array, does not.
    EXPECT_EQ(back.ArrayCount(), 1);
}

// Hiding the immediate response is only a matter of display. Its text survives switching the
// direction back and forth, and OK stores it even when the frame ends up as Send.
TEST_F(DocumentDialogs, SendHidesTheImmediateResponseAndKeepsIt) {
    FrameRecord r = Frame(2);
    r.SetName("RX");
    r.SetDirection(2);
    r.SetImmediateResponse("RX");
    r.StoreTo(app.document.document.working, 2);
    Edit(2, [&](Dialog& d) {
        EXPECT_TRUE(d.IsShown(sg::kImmediateResponse));
        Pick(d, sg::kDirection, 0);
        EXPECT_FALSE(d.IsShown(sg::kImmediateResponse));
        EXPECT_FALSE(d.IsShown(sg::kImmediateLabel));
        Pick(d, sg::kDirection, 1);
        EXPECT_TRUE(d.IsShown(sg::kImmediateResponse));
        // Ends on Send so that OK runs while the field is hidden.
        Pick(d, sg::kDirection, 0);
        Click(d, sg::kOk);
    });
    // Selection 0 in the list is stored as direction 1.
    EXPECT_EQ(Frame(2).Direction(), 1);
    EXPECT_EQ(Frame(2).ImmediateResponse(), "RX");
    // A new frame is a Send frame: the field starts hidden.
    Edit(3, [&](Dialog& d) {
        EXPECT_FALSE(d.IsShown(sg::kImmediateResponse));
        Click(d, sg::kCancel);
    });
}

// Choosing a segment type relabels the options, shows or hides the fields and resets the data
// text. An array starts with the prefix for the current direction, and a constant starts empty.
TEST_F(DocumentDialogs, TypeLayouts) {
    Edit(0, [&](Dialog& d) {
        // The second option is checked first because an unused segment starts with the first one
        // checked. A layout change that reset the options would otherwise go unnoticed.
        Click(d, sg::SecondOption(1));
        Pick(d, sg::TypeList(1), 2);
        EXPECT_EQ(d.GetItemText(sg::Data(1)), "SD");
        EXPECT_EQ(d.GetItemText(sg::FirstOption(1)), "Convert");
        EXPECT_EQ(d.GetItemText(sg::SecondOption(1)), "None");
        EXPECT_TRUE(d.IsShown(sg::Size(1)));
        // The layout never changes which option is checked.
        EXPECT_TRUE(d.IsChecked(sg::SecondOption(1)));
        Type(d, sg::Data(1), "SD1");
        Pick(d, sg::TypeList(1), 1);
        // The name SD1 typed for the array is dropped when the type becomes a constant.
        EXPECT_EQ(d.GetItemText(sg::Data(1)), "");
        EXPECT_EQ(d.GetItemText(sg::FirstOption(1)), "HEX");
        EXPECT_FALSE(d.IsShown(sg::Size(1)));
        EXPECT_TRUE(d.IsChecked(sg::SecondOption(1)));
        Pick(d, sg::TypeList(1), 0);
        EXPECT_FALSE(d.IsShown(sg::Data(1)));
        EXPECT_FALSE(d.IsShown(sg::FirstOption(1)));
        // Receive gives "RD"; already typed names are not adjusted.
        Pick(d, sg::kDirection, 1);
        Pick(d, sg::TypeList(2), 2);
        EXPECT_EQ(d.GetItemText(sg::Data(2)), "RD");
        Pick(d, sg::kDirection, 0);
        EXPECT_EQ(d.GetItemText(sg::Data(2)), "RD");
        // Nothing selected: the data field stays as it was.
        d.ListSelect(sg::kDirection, -1);
        // The text has to be in place before the type is picked, since picking is the step that
        // would overwrite it. With no direction selected there is no prefix to put there.
        Type(d, sg::Data(3), "KEEP");
        Pick(d, sg::TypeList(3), 2);
        EXPECT_EQ(d.GetItemText(sg::Data(3)), "KEEP");
        Click(d, sg::kCancel);
    });
}

// One refused OK: what the user set up, and the one message it must give.
struct Refusal {
    // Printed with each failed check, to tell which table row it came from.
    const char* what;
    // Runs after the loop has typed a valid frame name, so a case about the name can overwrite it.
    std::function<void(qt::ControlHost&)> setUp;
    const char* text;
    const char* caption;
    bool header;  // header message: warning icon and focus in the header field
};

// Each case opens the editor, breaks one or more rules and expects a single message. Cases that
// break two rules fix the order of the checks: header before constants, constants before the name,
// the name before a missing data type, segment sizes before the number of arrays, and prefixes
// before numbering.
TEST_F(DocumentDialogs, RefusalsInOrder) {
    const std::string a31(31, 'A'), a32(32, 'A'), sd32 = "SD" + std::string(30, 'X');
    const Refusal cases[] = {
        {"stage A before B: empty constant reported before the empty name",
         [](auto& d) {
             Type(d, sg::kName, "");
             Ascii(d, 2, "");
         },
         "Constant is not defined.", "Input Error:2th Segment", false},
        {"header opened twice", [](auto& d) { Type(d, sg::kHeader, "[ST[X]]"); },
         "Invalid input type!!", "Header input error", true},
        {"header closes first", [](auto& d) { Type(d, sg::kHeader, "]A["); },
         "Invalid input type!!", "Header input error", true},
        {"eight header items", [](auto& d) { Type(d, sg::kHeader, "[1][2][3][4][5][6][7][8]"); },
         "Too many header!!", "Header input error", true},
        {"eight empty header items", [](auto& d) { Type(d, sg::kHeader, "[][][][][][][][]"); },
         "Too many header!!", "Header input error", true},
        {"BCC in a header", [](auto& d) { Type(d, sg::kHeader, "[STX][BCC]"); },
         "Invalid input type.", "Head input error", true},
        {"header before segments",
         [](auto& d) {
             // Both the empty constant and the unknown item FOO are wrong. The header message must
             // win.
             Ascii(d, 1, "");
             Type(d, sg::kHeader, "[FOO]");
         },
         "Invalid input type.", "Head input error", true},
        {"32 ASCII characters", [&](auto& d) { Ascii(d, 1, a32); },
         "ASCII Constant's Max input number is 31.", "Input Error:1th Segment", false},
        {"odd hex length", [](auto& d) { Hex(d, 5, "0A0"); }, "Invalid Constant.",
         "Input Error:5th Segment", false},
        {"not a hex digit", [](auto& d) { Hex(d, 6, "0G"); }, "Invalid Constant.",
         "Input Error:6th Segment", false},
        {"hex byte 00", [](auto& d) { Hex(d, 7, "0100"); }, "Invalid Constant.",
         "Input Error:7th Segment", false},
        {"empty hex", [](auto& d) { Hex(d, 8, ""); }, "Invalid Constant.",
         "Input Error:8th Segment", false},
        {"empty name", [](auto& d) { Type(d, sg::kName, ""); }, "Frame Name is not defined.",
         "Input Error", false},
        {"empty name before an unset CONST",
         [](auto& d) {
             // With neither option checked the constant is not yet known to be ASCII or hex, so
             // its empty text raises no message and the name is reported first. Compare the first
             // case, where an empty ASCII constant beats the empty name.
             Type(d, sg::kName, "");
             Pick(d, sg::TypeList(1), 1);
             Uncheck(d, 1);
         },
         "Frame Name is not defined.", "Input Error", false},
        {"no direction", [](auto& d) { d.ListSelect(sg::kDirection, -1); },
         "Tx/Rx is not selected.", "Input Error", false},
        {"array without data type",
         [](auto& d) {
             // Array clicks one of the options, so they can be unchecked only afterwards. Name and
             // size are valid, leaving the data type as the one thing missing.
             Array(d, 3, "SD1", "2", true);
             Uncheck(d, 3);
         },
         "Data Type is not selected after selecting array.", "Input Error:3th Segment", false},
        {"CONST without data type",
         [](auto& d) {
             Pick(d, sg::TypeList(4), 1);
             Type(d, sg::Data(4), "AB");
             Uncheck(d, 4);
         },
         "Data Type is not selected after selecting CONST.", "Input Error:4th Segment", false},
        {"array without name", [](auto& d) { Array(d, 2, "", "4", false); },
         "Not defined in array and constant", "Input Error:2th Segment", false},
        {"array size left empty", [](auto& d) { Array(d, 1, "SD1", "", true); },
         "Invalid Array Size", "Input Error:1th Segment", false},
        {"array size not a number", [](auto& d) { Array(d, 1, "SD1", "x1", true); },
         "Invalid Array Size", "Input Error:1th Segment", false},
        {"per-segment rule before the array count",
         [](auto& d) {
             for (int s = 1; s <= 5; ++s)
                 Array(d, s, "SD1.", "1", false);
             // This sixth array breaks the limit on the number of arrays and also has size 0. The
             // caption must name segment 6, which shows that the size rule ran first.
             Array(d, 6, "SD1.", "0", false);
         },
         "Invalid Array Size", "Input Error:6th Segment", false},
        {"five arrays",
         [](auto& d) {
             // All five share the name SD1. with the dot, which the naming rule allows, so only
             // their number is at fault.
             for (int s = 1; s <= 5; ++s)
                 Array(d, s, "SD1.", "1", false);
         },
         "You must not set array size larger than 4.", "Input Error", false},
        {"array size 300", [](auto& d) { Array(d, 1, "SD1", "300", false); },
         "Invalid Segment Size", "Input Error", false},
        {"frame length 257",
         [](auto& d) {
             // A converted array takes two characters for each element: 128 * 2 = 256, and the one
             // ASCII character makes 257. The 256 alone is accepted in AcceptedFrames.
             Array(d, 1, "SD1", "128", true);
             Ascii(d, 2, "A");
         },
         "Invalid Segment Size", "Input Error", false},
        {"SD in a receive frame",
         [](auto& d) {
             // A receive frame takes names starting with RD, so the SD prefix that suits a send
             // frame is refused here.
             Pick(d, sg::kDirection, 1);
             Array(d, 4, "SD1", "1", true);
         },
         "Invalid Array", "Input Error:4th Segment", false},
        {"lower-case prefix",
         [](auto& d) {
             // The prefix comparison is case-sensitive: rd1 fails where RD1 would pass.
             Pick(d, sg::kDirection, 1);
             Array(d, 2, "rd1", "1", true);
         },
         "Invalid Array", "Input Error:2th Segment", false},
        {"prefix rule before naming rule",
         [](auto& d) {
             // Segment 1 breaks the naming rule and segment 2 the prefix rule. The message names
             // segment 2, so prefixes are checked across the segments before any numbering is
             // looked at.
             Array(d, 1, "SD", "1", true);
             Array(d, 2, "XD1", "1", true);
         },
         "Invalid Array", "Input Error:2th Segment", false},
        {"prefix alone", [](auto& d) { Array(d, 3, "SD", "1", true); }, "Invalid Array",
         "Input Error:3th Segment", false},
        {"numbered style skips a number",
         [](auto& d) {
             // Numbered names must run SD1, SD2, SD3 in the order the arrays appear. Unused
             // segments between them do not matter, so the second array, in segment 5, should have
             // been SD2.
             Array(d, 1, "SD1", "1", true);
             Array(d, 5, "SD3", "1", true);
         },
         "Invalid Array", "Input Error:5th Segment", false},
        {"numbered style repeats",
         [](auto& d) {
             Array(d, 2, "SD1", "1", true);
             Array(d, 3, "SD1", "1", true);
         },
         "Invalid Array", "Input Error:3th Segment", false},
        {"shared style then another name",
         [](auto& d) {
             // The first array's name fixes the style. After SD2. with its dot, later arrays must
             // repeat that name exactly, and SD2 without the dot does not match.
             Array(d, 1, "SD2.", "1", true);
             Array(d, 2, "SD2", "1", true);
         },
         "Invalid Array", "Input Error:2th Segment", false},
        {"first array neither style", [](auto& d) { Array(d, 6, "SD2", "1", true); },
         "Invalid Array", "Input Error:6th Segment", false},
        {"shared style needs a number from 1 to 4", [](auto& d) { Array(d, 1, "SD5.", "1", true); },
         "Invalid Array", "Input Error:1th Segment", false},
    };

    for (const Refusal& c : cases) {
        shell.boxes.clear();
        // The whole image is kept, not just frame 0, so a refused OK that wrote anywhere in the
        // document would show up.
        Image before = app.document.document.working;
        std::string nameShown, headerShown;
        bool headerFocused = false;
        int result = Edit(0, [&](Dialog& d) {
            // A valid name comes first, so that a case fails for its own reason and not for a
            // missing name.
            Type(d, sg::kName, "FRAME");
            c.setUp(d);
            // Read back from the widgets after the set-up, since not every case types a header and
            // some replace the name.
            nameShown = d.GetItemText(sg::kName);
            headerShown = d.GetItemText(sg::kHeader);
            // Focus starts in the name field, so finding it in the header afterwards can only be
            // the work of OK.
            d.Focus(sg::kName);
            Click(d, sg::kOk);
            headerFocused = d.HasFocus(sg::kHeader);
            // The dialog stays open with the input as typed.
            EXPECT_EQ(d.GetItemText(sg::kName), nameShown) << c.what;
            EXPECT_EQ(d.GetItemText(sg::kHeader), headerShown) << c.what;
        });
        // A dialog closed by OK gives 1 and by Cancel 0. The handler's own kStillOpen comes back
        // only if nothing closed it.
        EXPECT_EQ(result, kStillOpen) << c.what;
        ASSERT_EQ(shell.boxes.size(), 1u) << c.what;
        const auto& box = shell.boxes[0];
        EXPECT_EQ(box.spec.text, c.text) << c.what;
        EXPECT_EQ(box.Caption(), c.caption) << c.what;
        EXPECT_EQ(box.spec.icon, c.header ? platform::Icon::Warning : platform::Icon::Information)
            << c.what;
        EXPECT_EQ(headerFocused, c.header) << c.what;
        EXPECT_TRUE(app.document.document.working == before) << c.what;
    }
}

// OK shows what the checks return, owned by the dialog, and moves the focus
// where the refusal says.
TEST_F(DocumentDialogs, OkShowsTheRefusalTheChecksReturn) {
    // Fields not set here keep their defaults, matching the untouched widgets of a new frame.
    // Selection 0 is Send, which a new frame also starts with.
    FrameEditorInput typed;
    typed.name = "FRAME";
    typed.directionSelection = 0;
    typed.header = "[STX][FOO]";
    // The velk:: qualifier is needed because the table struct above has the same name and hides
    // the production type.
    const velk::Refusal expected = BuildFrameRecord(typed).Refused();
    // Guards the choice of input: the focus check below needs a refusal that points away from the
    // name field, where focus is placed.
    ASSERT_EQ(expected.focus, sg::kHeader);

    Dialog* dialog = nullptr;
    bool focused = false;
    Edit(0, [&](Dialog& d) {
        // Kept only so its address can be compared with the box's owner after Edit returns.
        dialog = &d;
        Type(d, sg::kName, typed.name);
        Type(d, sg::kHeader, typed.header);
        d.Focus(sg::kName);
        Click(d, sg::kOk);
        focused = d.HasFocus(expected.focus);
    });
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].owner,
              static_cast<platform::WindowRef>(static_cast<QWidget*>(dialog)));
    EXPECT_EQ(shell.boxes[0].spec.text, expected.text);
    EXPECT_EQ(shell.boxes[0].spec.caption, expected.caption);
    EXPECT_EQ(shell.boxes[0].spec.icon, expected.icon);
    EXPECT_TRUE(focused);
}

// The name is 32 characters long and fits the 62 the data field accepts, so the widget does not
// shorten it. OK then neither closes the dialog, shows a message nor changes the document.
TEST_F(DocumentDialogs, LongArrayNameEndsOkSilently) {
    Image before = app.document.document.working;
    int result = Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "F");
        Array(d, 1, "SD" + std::string(30, 'X'), "1", true);
        Click(d, sg::kOk);
    });
    EXPECT_EQ(result, kStillOpen);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(app.document.document.working == before);
}

struct Accepted {
    const char* what;
    std::function<void(qt::ControlHost&)> setUp;
};

// The counterpart of RefusalsInOrder, with inputs that sit just inside the limits: 31 ASCII
// characters where 32 are refused, and a length of 256 where 257 is.
TEST_F(DocumentDialogs, AcceptedFrames) {
    const Accepted cases[] = {
        {"31 ASCII characters", [](auto& d) { Ascii(d, 1, std::string(31, 'A')); }},
        {"frame length 256", [](auto& d) { Array(d, 1, "SD1", "128", true); }},
        {"SD3. twice",
         [](auto& d) {
             // A dotted name may be shared by several arrays, even when one is converted and the
             // other is not.
             Array(d, 1, "SD3.", "1", true);
             Array(d, 4, "SD3.", "1", false);
         }},
        {"SD2. twice",
         [](auto& d) {
             Array(d, 2, "SD2.", "3", true);
             Array(d, 3, "SD2.", "3", true);
         }},
        {"four numbered arrays",
         [](auto& d) {
             // The numbering follows the arrays and not the segments, so SD1 to SD4 may sit in
             // segments 1, 3, 6 and 8.
             Array(d, 1, "SD1", "1", true);
             Array(d, 3, "SD2", "1", false);
             Array(d, 6, "SD3", "1", true);
             Array(d, 8, "SD4", "1", true);
         }},
        {"receive frame arrays",
         [](auto& d) {
             Pick(d, sg::kDirection, 1);
             Array(d, 1, "RD1", "1", true);
             Array(d, 2, "RD2", "1", true);
         }},
        {"an open header bracket at the end", [](auto& d) { Type(d, sg::kHeader, "[STX][A"); }},
    };
    for (const Accepted& c : cases) {
        shell.boxes.clear();
        // An accepted case writes to the working image, so each one starts again from a default
        // document. The refusal loop needs no reset because nothing is stored there.
        ResetToDefaults(app.document);
        Revert(app.document);
        int result = Edit(1, [&](Dialog& d) {
            Type(d, sg::kName, "OK");
            c.setUp(d);
            Click(d, sg::kOk);
        });
        EXPECT_EQ(result, 1) << c.what;
        // Compared with an empty list instead of testing for emptiness, so a failure prints the
        // unexpected message.
        EXPECT_EQ(shell.Texts(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Frame(1).Name(), "OK") << c.what;
    }
}

TEST_F(DocumentDialogs, WorkedExampleStoresTheRecordByteForByte) {
    // Earlier contents of the record must not survive: OK stores a fresh record.
    FrameRecord old = Frame(6);
    // The link, the segment count and the eighth segment's data are not entered below. All three
    // must be zero afterwards, as in the zero-filled record they are compared with.
    old.SetLink(0x1234);
    old.SetSegmentCount(7);
    std::memset(old.SegmentData(7), 'Z', 32);
    old.StoreTo(app.document.document.working, 6);

    int result = Edit(6, [&](Dialog& d) {
        Type(d, sg::kName, "WORKED");
        // Control names are matched without regard to case: [stx] is stored as 0x02, just as [STX]
        // would be.
        Type(d, sg::kHeader, "[stx][A]");
        Ascii(d, 1, "AB");
        Array(d, 2, "SD1", "10", true);
        Array(d, 3, "SD2", "5", false);
        Type(d, sg::kTail, "[ETX][BCC]");
        Click(d, sg::kOk);
    });
    ASSERT_EQ(result, 1);

    FrameRecord want;  // zero-filled
    want.SetDirection(1);
    want.SetName("WORKED");
    want.SetHeader({0x02, 0x41, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    want.SetArrayCount(1);  // the ArrayNone segments
    want.SetSegmentType(0, SegmentType::ConstAscii);
    std::memcpy(want.SegmentData(0), "AB", 2);
    want.SetSegmentSize(0, 2);
    want.SetSegmentType(1, SegmentType::ArrayConvert);
    std::memcpy(want.SegmentData(1), "SD1", 3);
    // The size is stored as typed, 10, although a converted array takes twice that in the frame
    // length.
    want.SetSegmentSize(1, 10);
    want.SetSegmentType(2, SegmentType::ArrayNone);
    std::memcpy(want.SegmentData(2), "SD2", 3);
    want.SetSegmentSize(2, 5);
    want.SetTail(
        {0x03, BccMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    // The default BCC bytes of a new frame, with 357..359 written as 0.
    const uint8_t bcc[16] = {0x01, 0x01, 0xFF, 0x01, 0x48, 0x5B, 0x01, 0x5D,
                             0x7E, 0x54, 0x5B, 0x00, 0x5D, 0x00, 0x00, 0x00};
    std::memcpy(want.data() + rec::kBcc, bcc, 16);
    FrameRecord got = Frame(6);
    // Comparing byte by byte makes a failure report the offset in the record, which a single
    // memcmp could not.
    for (int i = 0; i < FrameRecord::kSize; ++i)
        EXPECT_EQ(got.data()[i], want.data()[i]) << "record byte " << i;
}

// Starts from a header with its seven usable slots filled and a tail with all eight, so any slot
// that OK left alone would still hold an old value.
TEST_F(DocumentDialogs, EmptyHeaderAndTailStoreEndMarkers) {
    FrameRecord r = Frame(0);
    r.SetHeader({1, 2, 3, 4, 5, 6, 7, EndMarker});
    r.SetTail({1, 2, 3, 4, 5, 6, 7, 8});
    r.StoreTo(app.document.document.working, 0);
    Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "E");
        Type(d, sg::kHeader, "");
        Type(d, sg::kTail, "");
        Click(d, sg::kOk);
    });
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Frame(0).Header()[i], EndMarker);
        EXPECT_EQ(Frame(0).Tail()[i], EndMarker);
    }
}

// Pairs of hex digits become bytes, so 0a1B is stored as 0x0A 0x1B with size 2, counting bytes and
// not digits. Reopening the frame shows the digits in upper case.
TEST_F(DocumentDialogs, HexConstantStoredAndShownAgain) {
    Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "HEX");
        Hex(d, 1, "0a1B");
        Click(d, sg::kOk);
    });
    EXPECT_EQ(Frame(0).SegmentTypeCode(0), static_cast<uint16_t>(SegmentType::ConstHex));
    EXPECT_EQ(Frame(0).SegmentText(0), "\x0A\x1B");
    EXPECT_EQ(Frame(0).SegmentSize(0), 2);
    Edit(0, [&](Dialog& d) {
        EXPECT_EQ(d.GetItemText(sg::Data(1)), "0A1B");
        Click(d, sg::kCancel);
    });
}

TEST_F(DocumentDialogs, ArraySizeIsStoredAsTyped) {
    Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "BIG");
        // Two plain arrays of 99 come to 198, within the 256 allowed, and both are ArrayNone, so
        // the array count is 2.
        Array(d, 1, "SD1", "99", false);
        Array(d, 2, "SD2", "99", false);
        Click(d, sg::kOk);
    });
    EXPECT_EQ(Frame(0).SegmentSize(0), 99);
    EXPECT_EQ(Frame(0).ArrayCount(), 2);
}

TEST_F(DocumentDialogs, CancelAfterARefusedOkLeavesTheFrame) {
    FrameRecord r = Frame(5);
    r.SetName("KEEP");
    r.SetHeader(
        {0x02, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
    r.StoreTo(app.document.document.working, 5);
    Image before = app.document.document.working;
    // Cancel and the Escape key must behave alike. The first pass leaves the frame as it was, so
    // the second starts from the same contents.
    for (int way = 0; way < 2; ++way) {
        int result = Edit(5, [&](Dialog& d) {
            Type(d, sg::kHeader, "[ETX][A]");
            Type(d, sg::kName, "");
            Click(d, sg::kOk);  // refused: empty name
            switch (way) {
                case 0:
                    Click(d, sg::kCancel);
                    break;
                case 1:
                    QTest::keyClick(&d, Qt::Key_Escape);
                    break;
            }
        });
        // The expected 0 comes from closing the dialog. The refused OK by itself would have left
        // kStillOpen.
        EXPECT_EQ(result, 0) << way;
        EXPECT_TRUE(app.document.document.working == before) << way;
    }
}

TEST_F(DocumentDialogs, EnterPressesOk) {
    int result = Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "");
        // Sends the OK command straight to the dialog without touching the button widget. The
        // empty name makes the result visible, since the checks must run and refuse it.
        d.OnCommand(qt::kIdOk, qt::kBnClicked);
    });
    EXPECT_EQ(result, kStillOpen);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Frame Name is not defined.");
}

TEST_F(DocumentDialogs, BccSettingNeedsTheBccItem) {
    Edit(0, [&](Dialog& d) {
        Type(d, sg::kTail, "[ETX]");
        Click(d, sg::kBccSetting);
        Click(d, sg::kCancel);
    });
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "BCC is not defined in tail");
    EXPECT_EQ(shell.boxes[0].Caption(), "Computer Link");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    // The one name recorded is the editor's own, so the BCC dialog was not opened.
    EXPECT_EQ(shell.dialogNames.size(), 1u);
}

// The button opens the dialog for every tail that stores the block check,
// and the Default rule's range ends at the bytes the tail keeps.
TEST_F(DocumentDialogs, BccSettingSeesWhatTheTailStores) {
    struct Case {
        const char* tail;
        // The number of stored tail items ahead of the block check. The unknown XX is dropped, so
        // the second tail counts only ETX, while ETX without its opening bracket still counts in
        // the third, giving 2.
        int itemsBefore;
    } cases[] = {{"BCC]", 0}, {"[XX][ETX][BCC]", 1}, {"[STX]ETX][BCC]", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        shell.boxes.clear();
        shell.dialogNames.clear();
        Edit(0, [&](Dialog& d) {
            Type(d, sg::kName, "B");
            Type(d, sg::kTail, c.tail);
            // Has to be queued before the button is clicked, because the click runs the BCC dialog
            // and takes the next handler waiting in the shell.
            ThenBcc([&](BccSettingsDialog& b) {
                Click(b, RuleButtonId(1));
                Click(b, qt::kIdOk);
            });
            Click(d, sg::kBccSetting);
            EXPECT_EQ(d.BccState().tailItemCount, c.itemsBefore);
            Click(d, sg::kOk);
        });
        EXPECT_TRUE(shell.boxes.empty());
        EXPECT_EQ(shell.dialogNames.back(), "BCCSETTINGS");
        // The rule chosen in the BCC dialog takes its range end from the tail as typed, so the
        // stored end equals the item count.
        EXPECT_EQ(Frame(0).Bcc().range.EndIndex(), c.itemsBefore);
        EXPECT_TRUE(TailHasBcc(Frame(0).Tail()));
    }
}

// The BCC dialog's OK changes only the editor's own copy of the settings, and the editor's OK is
// what writes them to the frame. The same choices are made twice, first ending in Cancel and then
// in OK.
TEST_F(DocumentDialogs, BccChangesReachTheFrameOnlyThroughOk) {
    auto chooseSum2 = [&](BccSettingsDialog& b) {
        Click(b, RuleButtonId(3));
        // Parsed into a start and an end index, 2 and 3, as checked at the end of the test.
        Type(b, bccdlg::kRange, "H[2]~T[3]");
        // The sign selects the mask operator, stored as 3, and the digits are read as hex, giving
        // 0x7F.
        Type(b, bccdlg::kMask, "^7f");
        Click(b, bccdlg::kHex);
        Click(b, qt::kIdOk);
    };
    // Cancel of the editor discards what the BCC dialog accepted.
    Image before = app.document.document.working;
    Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "B");
        Type(d, sg::kTail, "[STX][ETX][BCC]");
        ThenBcc(chooseSum2);
        Click(d, sg::kBccSetting);
        // The editor already holds the new rule here, which makes the unchanged document after
        // Cancel meaningful.
        EXPECT_EQ(d.BccState().rule, 3);
        EXPECT_EQ(d.BccState().tailItemCount, 2);
        Click(d, sg::kCancel);
    });
    EXPECT_TRUE(app.document.document.working == before);
    EXPECT_EQ(shell.dialogNames.back(), "BCCSETTINGS");

    Edit(0, [&](Dialog& d) {
        Type(d, sg::kName, "B");
        Type(d, sg::kTail, "[STX][ETX][BCC]");
        ThenBcc(chooseSum2);
        Click(d, sg::kBccSetting);
        Click(d, sg::kOk);
    });
    BccSettings s = Frame(0).Bcc();
    EXPECT_EQ(s.rule, 3);
    EXPECT_EQ(s.dataType, 2);
    EXPECT_EQ(s.maskOperator, 3);
    EXPECT_EQ(s.maskValue, 0x7F);
    EXPECT_EQ(s.range.StartIndex(), 2);
    EXPECT_EQ(s.range.EndIndex(), 3);
    EXPECT_EQ(s.complement, 0);
}

}  // namespace
}  // namespace velk::test
