/*
 * Drives the parameter panel of a started main window and checks both directions of its link with
 * the document: what the panel shows for given bytes of the working image, and which bytes a store
 * writes back. A case sets bytes or widgets, calls Show or Store or sends the window a command,
 * then compares widgets and image. The image, the current channel and the shell's record of
 * message boxes are shared through the fixture, so loops that count boxes clear them first. The
 * last case runs the whole path: it edits two frames through scripted dialogs, saves, starts again
 * on a new state and expects the same screen and bytes.
 */
#include <QAbstractButton>
#include <QComboBox>

#include "document/frame_checks.h"
#include "document/frame_record.h"
#include "document/ui/bcc_settings_dialog.h"
#include "document/ui/segment_editor_dialog.h"
#include "gui/app/main_window_fixture.h"
#include "res/menu.h"

namespace velk::test {
namespace {

using namespace panel_id;

// The panel of a started main window, the document set by each case.
class PanelTest : public MainWindowFixture {
  protected:
    // Start runs before each case body, so the cases can use the window and its panel without
    // opening them. The save and reopen case calls Start a second time after replacing the state.
    void SetUp() override {
        MainWindowFixture::SetUp();
        Start();
    }
    // Looks the image up through state on each call, so it still names the right document after
    // NewState has replaced the state. It returns a reference: a Set call on it changes the very
    // bytes that Show reads and Store writes.
    Image& Working() { return state->document.document.working; }
    // A list without a selection reports a negative index, which becomes an empty string here. The
    // cases can so expect "" for "nothing selected" and compare it like a label.
    std::string Selected(int id) {
        int i = Panel().ListSelection(id);
        return i < 0 ? "" : Panel().ListText(id, i);
    }
    void Show() { ShowDocument(state->document, Panel()); }
    // The result tells whether the store was accepted; a time setting out of range makes it false,
    // although the station has been written by then.
    bool Store() { return StorePanel(state->document, Panel(), state->shell, window->Ref()); }
};

// The word holds the baud code in bits 0 to 3, eight data bits in bit 4, parity in bits 5 and 6,
// and two stop bits in bit 7. For example 0x00F9 is code 9 (57600), bit 4 set (8), bits 5 and 6
// both set (Even) and bit 7 set (2). 0x0028 is code 8 (76800) with bit 5 alone, which is Odd.
// 0xFFFF is an exception: it selects nothing and is stored back as 0xFFFF.
TEST_F(PanelTest, CommFormatIsShownAndStoredBack) {
    struct Case {
        // The expected word is kept apart from the input because two cases do not round-trip:
        // 0x000C falls back to the first baud entry and returns as 0, and 0x004A loses its lone
        // bit 6 and returns as 0x000A.
        uint16_t format;
        const char *baud, *data, *parity, *stop;
        uint16_t stored;
    };
    const Case cases[] = {
        {0x0015, "9600", "8", "None", "1", 0x0015},   {0xFFFF, "", "", "", "", 0xFFFF},
        {0x000C, "300", "7", "None", "1", 0x0000},  // code 12 has no entry
        {0x00F9, "57600", "8", "Even", "2", 0x00F9},  {0x0028, "76800", "7", "Odd", "1", 0x0028},
        {0x004A, "115200", "7", "None", "1", 0x000A},  // bit 6 alone is no parity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Set anew for each case, so the word stored by the case before has no influence.
        Working().SetU16(doc::kCommFormat, c.format);
        Show();
        EXPECT_EQ(Selected(kBaudrate), c.baud);
        EXPECT_EQ(Selected(kDataBit), c.data);
        EXPECT_EQ(Selected(kParity), c.parity);
        EXPECT_EQ(Selected(kStopBit), c.stop);
        // No widget is touched between showing and storing, so a difference in the word comes from
        // the panel's own translation.
        EXPECT_TRUE(Store());
        EXPECT_EQ(Working().U16(doc::kCommFormat), c.stored);
    }
}

// A list position is not always the code. The list runs by speed, with 57600 at entry 8 and 76800
// at entry 9, while their codes are 9 and 8. Storing the index itself would swap these two speeds.
TEST_F(PanelTest, BaudEntriesStoreTheirCodes) {
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 10};
    for (int entry = 0; entry < 11; ++entry) {
        Panel().ListSelect(kBaudrate, entry);
        ASSERT_TRUE(Store());
        // The mask drops the data, parity and stop bits that share the word, so just the baud code
        // is compared.
        EXPECT_EQ(Working().U16(doc::kCommFormat) & 0x0F, codes[entry]) << entry;
    }
    EXPECT_EQ(Panel().ListText(kBaudrate, 8), "57600");
    EXPECT_EQ(Panel().ListText(kBaudrate, 9), "76800");
}

// The station is a list index shown with two digits, so 5 reads "05". The monitor entry is 0 for
// the 4x32 button and 1 for the 16x20 button.
TEST_F(PanelTest, StationAndMonitorEntry) {
    Working().SetU8(doc::kStation, 5);
    Working().SetU8(doc::kMonitorEntry, 0);
    Show();
    EXPECT_EQ(Selected(kStation), "05");
    EXPECT_TRUE(Panel().IsChecked(kMonitor4x32));
    EXPECT_FALSE(Panel().IsChecked(kMonitor16x20));
    Panel().ListSelect(kStation, 31);
    // Both buttons are set by hand, so the case does not depend on one of them clearing the other.
    Panel().Check(kMonitor4x32, false);
    Panel().Check(kMonitor16x20, true);
    ASSERT_TRUE(Store());
    EXPECT_EQ(Working().U8(doc::kStation), 31);
    EXPECT_EQ(Working().U8(doc::kMonitorEntry), 1);

    // A station the list does not have shows no selection and stores 0xFF.
    Working().SetU8(doc::kStation, 40);
    Show();
    // The index -1 read as eight bits is 0xFF, the byte expected after the store.
    EXPECT_EQ(Panel().ListSelection(kStation), -1);
    ASSERT_TRUE(Store());
    EXPECT_EQ(Working().U8(doc::kStation), 0xFF);
}

// The cases sit on the limits: 50 is accepted as response wait and 51 is not, 255 is accepted for
// the other two and 256 is not. A bad field is set to "0" on the panel while the good ones keep
// their text, and none of the three times reaches the image. Two bad fields, as in the 256 and 300
// case, still give one message.
TEST_F(PanelTest, TimeSettingsOutOfRange) {
    struct Case {
        const char *response, *delay, *chars;
        bool accepted;
        const char *shownResponse, *shownDelay, *shownChars;
    };
    const Case cases[] = {
        {"50", "255", "255", true, "50", "255", "255"},  {"", "0", "0", true, "", "0", "0"},
        {"51", "3", "4", false, "0", "3", "4"},          {"1", "256", "300", false, "1", "0", "0"},
        {"99999999999", "1", "1", false, "0", "1", "1"},  // too large to hold is not 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        // The boxes pile up in the shell, and each case counts its own.
        shell.boxes.clear();
        // The values 7, 8 and 9 appear in no case as typed text, so finding them afterwards proves
        // that the store left these bytes alone.
        Working().SetU8(doc::kResponseWait, 7);
        Working().SetU8(doc::kDelayTime, 8);
        Working().SetU8(doc::kCharWait, 9);
        // The image starts on the other side than the panel's buttons below. Whether this word
        // changes therefore shows if the store went on past the times.
        Working().SetU16(doc::kChannel, kChannel232);
        Panel().ListSelect(kStation, 12);
        Panel().Check(kRs232Side, false);
        Panel().Check(kRs422Side, true);
        Panel().SetItemText(kResponseWait, c.response);
        Panel().SetItemText(kDelayTime, c.delay);
        Panel().SetItemText(kCharWait, c.chars);

        EXPECT_EQ(Store(), c.accepted);
        EXPECT_EQ(Panel().GetItemText(kResponseWait), c.shownResponse);
        EXPECT_EQ(Panel().GetItemText(kDelayTime), c.shownDelay);
        EXPECT_EQ(Panel().GetItemText(kCharWait), c.shownChars);
        EXPECT_EQ(Working().U8(doc::kStation), 12);  // stored before the times
        if (c.accepted) {
            EXPECT_TRUE(shell.boxes.empty());
            // atoi gives 0 for an empty text, which matches the case where the field stays empty
            // on the panel and the byte becomes 0.
            EXPECT_EQ(Working().U8(doc::kResponseWait), std::atoi(c.response));
            // The channel is written on acceptance only; the refused branch expects the old side
            // to remain.
            EXPECT_EQ(Working().U16(doc::kChannel), kChannel422);
        } else {
            // Stops the case here when no box was shown, as the next lines index the first one.
            ASSERT_EQ(shell.boxes.size(), 1u);
            EXPECT_EQ(shell.boxes[0].spec.text,
                      "There exists time setting out of range.\n"
                      "That value will be initialized to 0.");
            // The caller sets no caption, and the box then reports "Error" as the one in effect.
            EXPECT_FALSE(shell.boxes[0].spec.caption.has_value());
            EXPECT_EQ(shell.boxes[0].Caption(), "Error");
            EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
            EXPECT_EQ(Working().U8(doc::kResponseWait), 7);
            EXPECT_EQ(Working().U8(doc::kDelayTime), 8);
            EXPECT_EQ(Working().U8(doc::kCharWait), 9);
            EXPECT_EQ(Working().U16(doc::kChannel), kChannel232);
        }
    }
}

// A click on a side button writes the channel into the image and into the current choice without
// waiting for a store. It also refills the type list, whose entries depend on the side.
TEST_F(PanelTest, ChannelButtonsChangeTheImageAtOnce) {
    // A starting condition: the modified check after the click would mean nothing if the document
    // were already changed.
    ASSERT_FALSE(IsModified(state->document));
    Panel().Check(kRs422Side, true);
    // The click message is sent by hand after the button is set, since it is the window's command
    // handler that is under test.
    window->OnCommand(kRs422Side, qt::kBnClicked);
    EXPECT_EQ(Working().U16(doc::kChannel), kChannel422);
    EXPECT_EQ(state->choices.currentChannel, kChannel422);
    EXPECT_TRUE(IsModified(state->document));
    EXPECT_EQ(Panel().ListCount(kType), 2);
    EXPECT_EQ(Selected(kType), "RS 422");
    EXPECT_FALSE(Panel().IsEnabled(kInitCommand));
    EXPECT_FALSE(Panel().IsEnabled(kInitCommandLabel));
    EXPECT_FALSE(Panel().IsChecked(kRs232Side));

    // No Check call comes first this time. The handler itself has to mark the RS-232C button, as
    // the check further down expects.
    window->OnCommand(kRs232Side, qt::kBnClicked);
    EXPECT_EQ(Working().U16(doc::kChannel), kChannel232);
    EXPECT_EQ(state->choices.currentChannel, kChannel232);
    EXPECT_EQ(Selected(kType), "Null Modem");
    EXPECT_EQ(Panel().ListText(kType, 1), "Dial-up Modem");
    EXPECT_FALSE(Panel().IsEnabled(kInitCommand));
    EXPECT_TRUE(Panel().IsChecked(kRs232Side));
    // lineType follows only at the next store.
    ASSERT_TRUE(Store());
    // The stored line type is the list index plus one: entry 0, "Null Modem", gives 1.
    EXPECT_EQ(Working().U16(doc::kLineType), 1);
}

TEST_F(PanelTest, ShowDocumentOnTheMainWindowReachesItsPanel) {
    Working().SetU8(doc::kStation, 9);
    // Hands over the main window instead of the panel, so ShowDocument has to find the panel
    // inside it.
    ShowDocument(state->document, window->Ref());
    EXPECT_EQ(Selected(kStation), "09");
}

// The current channel follows clicks on the side buttons. Showing a document is a pure display
// step and must leave that choice as it was.
TEST_F(PanelTest, ShowingADocumentDoesNotChangeTheCurrentChannel) {
    state->choices.currentChannel = kChannel422;
    Show();
    EXPECT_EQ(state->choices.currentChannel, kChannel422);
}

// The value 500 is neither side. The type list then takes the RS 422 entries, and a store with
// neither button checked writes the RS 422 channel, so the unknown value does not survive it.
TEST_F(PanelTest, UnknownChannelShowsNeitherButtonAndStores422) {
    Working().SetU16(doc::kChannel, 500);
    Show();
    EXPECT_FALSE(Panel().IsChecked(kRs232Side));
    EXPECT_FALSE(Panel().IsChecked(kRs422Side));
    EXPECT_EQ(Panel().ListText(kType, 0), "RS 422");
    ASSERT_TRUE(Store());
    EXPECT_EQ(Working().U16(doc::kChannel), kChannel422);
}

// The init command is open for one combination, the RS-232C side with type entry 1. The last case
// selects the same entry on the RS-422 side and expects the field to stay closed.
TEST_F(PanelTest, InitCommandFollowsTypeAndChannel) {
    struct Case {
        uint16_t channel;
        int typeEntry;
        bool enabled;
    };
    const Case cases[] = {
        {kChannel232, 1, true},
        {kChannel232, 0, false},
        {kChannel232, 2, false},
        {kChannel422, 1, false},
    };
    for (const Case& c : cases) {
        Working().SetU16(doc::kChannel, c.channel);
        // Line type 1 is entry 0, so each case begins with the field disabled and an enabled state
        // afterwards must come from the selection change.
        Working().SetU16(doc::kLineType, 1);
        Show();
        EXPECT_FALSE(Panel().IsEnabled(kInitCommand));
        Panel().ListSelect(kType, c.typeEntry);
        // The new selection is announced to the window, whose handler decides about the field and
        // its label together.
        window->OnCommand(kType, qt::kSelChange);
        EXPECT_EQ(Panel().IsEnabled(kInitCommand), c.enabled);
        EXPECT_EQ(Panel().IsEnabled(kInitCommandLabel), c.enabled);
    }

    // Dial-Up Modem on the RS-232C side stores 20 of the 23 characters typed.
    Working().SetU16(doc::kChannel, kChannel232);
    // Line type 2 is entry 1 of the list, so showing the document is enough to open the field,
    // without a selection change.
    Working().SetU16(doc::kLineType, 2);
    Show();
    EXPECT_TRUE(Panel().IsEnabled(kInitCommand));
    Panel().SetItemText(kInitCommand, "ATDT0123456789ABCDEFGHI");
    ASSERT_TRUE(Store());
    // Reads up to 21 characters, one more than may be stored, so a twenty-first character would
    // make the comparison fail. "ATDT" with ten digits and "ABCDEF" is exactly 20.
    EXPECT_EQ(Working().Text(doc::kInitCommand, 21), "ATDT0123456789ABCDEF");
    // Any other type keeps what the image holds.
    Panel().ListSelect(kType, 0);
    // This text must go nowhere: the store takes the type but leaves the earlier command in the
    // image.
    Panel().SetItemText(kInitCommand, "ATX");
    ASSERT_TRUE(Store());
    EXPECT_EQ(Working().U16(doc::kLineType), 1);
    EXPECT_EQ(Working().Text(doc::kInitCommand, 21), "ATDT0123456789ABCDEF");
}

TEST_F(PanelTest, FrameSummaryExample) {
    FrameRecord r = FrameRecord::From(Working(), 2);
    r.SetName("two");
    r.SetDirection(1);
    uint8_t* p = r.data();
    // A header is a list of item bytes closed by 0xFD. 0x05 is shown as [ENQ], and the marker
    // keeps the later bytes from being shown.
    p[rec::kHeader] = 0x05;
    p[rec::kHeader + 1] = 0xFD;
    // The segment type takes two bytes, low byte first, so 1 and 0 make type 1, which the summary
    // calls a constant.
    p[rec::kSegments + rec::kSegType] = 1;
    p[rec::kSegments + rec::kSegType + 1] = 0;
    // 0xFE is the item that stands for the block check. It decides whether the BCC label names a
    // rule; rule 2 reads "SUM 1".
    p[rec::kTail] = 0xFE;
    p[rec::kTail + 1] = 0xFD;
    p[rec::kBcc] = 2;
    r.StoreTo(Working(), 2);

    ShowFrameInfo(state->document, Panel(), 2);
    EXPECT_EQ(Panel().GetItemText(kTxRx), "Tx/Rx: Send");
    EXPECT_EQ(Panel().GetItemText(kHeader), "Header:[ENQ]");
    EXPECT_EQ(Panel().GetItemText(kFirstSegment), "SG1: constant");
    for (int k = 2; k <= 8; ++k) {
        // The eight segment labels have consecutive ids, so segment k is at kFirstSegment + k - 1;
        // segment 8 is at offset 7.
        EXPECT_EQ(Panel().GetItemText(kFirstSegment + k - 1), "SG" + std::to_string(k) + ": null");
    }
    EXPECT_EQ(Panel().GetItemText(kTailer), "Tailer:[BCC]");
    EXPECT_EQ(Panel().GetItemText(kBcc), "BCC: SUM 1");

    // ShowDocument puts the labels back.
    Show();
    EXPECT_EQ(Panel().GetItemText(kTxRx), "Tx/Rx:");
    EXPECT_EQ(Panel().GetItemText(kHeader), "Header: ");
    EXPECT_EQ(Panel().GetItemText(kFirstSegment + 7), "SG8:");
    EXPECT_EQ(Panel().GetItemText(kBcc), "BCC: ");
    EXPECT_EQ(Panel().ListText(kFrameList, 2), "2 two");
}

TEST_F(PanelTest, BccLabelWithoutBccAndWithAnUnknownRule) {
    FrameRecord r = FrameRecord::From(Working(), 0);
    r.data()[rec::kTail] = 0xFE;
    r.data()[rec::kBcc] = 9;
    r.StoreTo(Working(), 0);
    // The order matters. Frame 1 first gives the label a known text, and frame 0 with its unknown
    // rule must then leave exactly that text.
    ShowFrameInfo(state->document, Panel(), 1);  // a new record has no BCC in its tail
    EXPECT_EQ(Panel().GetItemText(kBcc), "BCC: Not Configured.");
    ShowFrameInfo(state->document, Panel(), 0);  // rule 9 has no text: the label stays
    EXPECT_EQ(Panel().GetItemText(kBcc), "BCC: Not Configured.");
}

// What a user builds in the window (frames of every segment type through the
// editor, a block check, another channel, other parameters) comes back the
// same after saving and starting again.
TEST_F(PanelTest, FramesAndParametersSurviveSaveAndReopen) {
    // Sets the index on the widget itself, so Qt's change signal reaches the dialog as it would
    // for a user.
    auto pick = [](qt::ControlHost& d, int id, int i) {
        d.ItemAs<QComboBox>(id)->setCurrentIndex(i);
    };
    auto click = [](qt::ControlHost& d, int id) { d.ItemAs<QAbstractButton>(id)->click(); };
    // The double click runs the editor inside OnCommand, so the handlers for the dialogs have to
    // be queued before this is called.
    auto edit = [&](int n) {
        Panel().ListSelect(kFrameList, n);
        window->OnCommand(kFrameList, qt::kDblClick);
    };

    // Handlers are used in the order of the dialogs that open. This one serves the editor; its
    // click on the BCC button opens the second dialog, which takes the next handler and finishes
    // before the editor's OK is clicked.
    shell.Then([&](qt::TemplateDialog& d) {
        d.SetItemText(sg::kName, "POLL");
        pick(d, sg::kDirection, 0);
        // Names in brackets may be lower case; the summary later shows [STX].
        d.SetItemText(sg::kHeader, "[stx][A]");
        pick(d, sg::TypeList(1), 1);
        click(d, sg::SecondOption(1));
        d.SetItemText(sg::Data(1), "AB");
        pick(d, sg::TypeList(2), 1);
        click(d, sg::FirstOption(2));
        d.SetItemText(sg::Data(2), "0a1B");
        pick(d, sg::TypeList(3), 2);
        click(d, sg::FirstOption(3));
        d.SetItemText(sg::Data(3), "SD1");
        d.SetItemText(sg::Size(3), "10");
        // Segment 4 is left unused on purpose. Array names count the arrays, not the segments, so
        // SD2 is right for segment 5.
        pick(d, sg::TypeList(5), 2);
        click(d, sg::SecondOption(5));
        d.SetItemText(sg::Data(5), "SD2");
        d.SetItemText(sg::Size(5), "5");
        d.SetItemText(sg::kTail, "[ETX][BCC]");
        click(d, sg::kBccSetting);
        click(d, sg::kOk);
        // Returning -1 leaves the dialog's result to its own buttons, here the OK just clicked.
        return -1;
    });
    shell.Then([&](qt::TemplateDialog& d) {
        click(d, bccdlg::kHex);
        click(d, RuleButtonId(3));  // SUM 2
        d.SetItemText(bccdlg::kRange, "H[0]~T[1]");
        d.SetItemText(bccdlg::kMask, "^7F");
        click(d, qt::kIdOk);
        return -1;
    });
    edit(0);
    shell.Then([&](qt::TemplateDialog& d) {
        d.SetItemText(sg::kName, "ANS");
        // The direction comes before the array type, because the prefix "RD" is put into the data
        // field at the moment the type is picked.
        pick(d, sg::kDirection, 1);
        pick(d, sg::TypeList(8), 2);
        click(d, sg::FirstOption(8));
        d.SetItemText(sg::Size(8), "4");  // the layout named it RD
        d.SetItemText(sg::Data(8), d.GetItemText(sg::Data(8)) + "1");
        d.SetItemText(sg::kImmediateResponse, "ANS");
        d.SetItemText(sg::kTail, "[STX][ETX][BCC]");
        click(d, sg::kBccSetting);
        click(d, sg::kOk);
        return -1;
    });
    shell.Then([&](qt::TemplateDialog& d) {
        click(d, RuleButtonId(1));  // Default
        click(d, qt::kIdOk);
        return -1;
    });
    edit(40);
    // The text of the first box is read only when the assertion fails, and then there is a box to
    // read.
    ASSERT_TRUE(shell.boxes.empty()) << shell.boxes[0].spec.text;
    ASSERT_EQ(shell.dialogNames,
              (std::vector<std::string>{"SgEditor", "BCCSETTINGS", "SgEditor", "BCCSETTINGS"}));

    // The side goes first because its click refills the type list; entry 1 means "RS 485" only
    // after that.
    Panel().Check(kRs422Side, true);
    window->OnCommand(kRs422Side, qt::kBnClicked);
    Panel().ListSelect(kType, 1);
    Panel().ListSelect(kStation, 7);
    Panel().ListSelect(kBaudrate, 8);
    Panel().ListSelect(kParity, 2);
    Panel().ListSelect(kStopBit, 1);
    Panel().Check(kMonitor4x32, true);
    Panel().SetItemText(kDelayTime, "12");

    // The name has no extension. The reopened document's path ends in ".frm", so saving adds it.
    shell.fileNames.push_back(dir.File("journey"));
    // No store is called here. The delay of 12 typed above still ends up in the image, so the
    // command takes over the panel's values before writing.
    window->OnCommand(res::cmd::kSave, 0);
    ASSERT_TRUE(shell.boxes.empty()) << shell.boxes[0].spec.text;
    ASSERT_FALSE(IsModified(state->document));

    // Everything the panel shows, the frame information of frames 0 and 40 included.
    auto seen = [&] {
        std::vector<std::string> texts;
        for (int id : {kStation, kType, kBaudrate, kDataBit, kParity, kStopBit})
            texts.push_back(Selected(id));
        for (int id : {kRs232Side, kRs422Side, kMonitor4x32, kMonitor16x20})
            texts.push_back(Panel().IsChecked(id) ? "on" : "off");
        for (int id : {kResponseWait, kDelayTime, kCharWait})
            texts.push_back(Panel().GetItemText(id));
        for (int n = 0; n < kFrameCount; ++n)
            texts.push_back(Panel().ListText(kFrameList, n));
        for (int n : {0, 40}) {
            Panel().ListSelect(kFrameList, n);
            window->OnCommand(kFrameList, qt::kSelChange);
            for (int id : {kTxRx, kHeader, kFirstSegment, kFirstSegment + 1, kFirstSegment + 2,
                           kFirstSegment + 3, kFirstSegment + 4, kFirstSegment + 5,
                           kFirstSegment + 6, kFirstSegment + 7, kTailer, kBcc})
                texts.push_back(Panel().GetItemText(id));
        }
        return texts;
    };
    const std::vector<std::string> before = seen();
    const std::vector<std::string> expected0 = {
        "Tx/Rx: Send", "Header:[STX][A]", "SG1: constant",     "SG2: constant",
        "SG3: array",  "SG4: null",       "SG5: array",        "SG6: null",
        "SG7: null",   "SG8: null",       "Tailer:[ETX][BCC]", "BCC: SUM 2"};
    const size_t info0 = 13 + kFrameCount;
    EXPECT_EQ(std::vector<std::string>(before.begin() + info0, before.begin() + info0 + 12),
              expected0);
    EXPECT_EQ(before[info0 + 12], "Tx/Rx: Receive");
    // Within a frame's twelve labels the direction is at 0, the header at 1 and segment 1 at 2, so
    // segment 8 is at 9.
    EXPECT_EQ(before[info0 + 12 + 9], "SG8: array");
    EXPECT_EQ(before.back(), "BCC: Basic Setting");
    EXPECT_EQ(before[13], "0 POLL");
    EXPECT_EQ(before[13 + 40], "40 ANS");
    EXPECT_EQ(before[0], "07");
    EXPECT_EQ(before[1], "RS 485");
    EXPECT_EQ(before[2], "57600");

    // A copy, since the state that owns the image is replaced before the comparison.
    const Image saved = state->document.document.working;
    window->close();
    // The new state is given no path. The document named in the checks below is found again from
    // what the first run left behind.
    NewState();
    Start();
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(state->document.documentName.Path(), dir.File("journey.frm"));
    EXPECT_FALSE(IsModified(state->document));
    EXPECT_TRUE(state->document.document.working == saved);
    // Repeats the same clicks on the new window, so labels, lists and frame information are
    // compared with one call.
    EXPECT_EQ(seen(), before);

    // The stored bytes behind the summaries.
    const FrameRecord poll = FrameRecord::From(state->document.document.working, 0);
    // The record counts segments from 0: index 1 is the editor's segment 2, whose four hex digits
    // are stored as two bytes.
    EXPECT_EQ(poll.SegmentSize(1), 2);
    EXPECT_EQ(poll.SegmentData(1)[0], 0x0A);
    EXPECT_EQ(poll.SegmentData(1)[1], 0x1B);
    const BccSettings bcc = poll.Bcc();
    EXPECT_EQ(bcc.rule, 3);
    EXPECT_EQ(bcc.dataType, 2);
    // Operator 3 is the "^" typed in front of the mask, and the digits after it are read as hex.
    EXPECT_EQ(bcc.maskOperator, 3);
    EXPECT_EQ(bcc.maskValue, 0x7F);
    EXPECT_EQ(bcc.range.StartIndex(), 0);
    EXPECT_EQ(bcc.range.EndIndex(), 1);
    const FrameRecord ans = FrameRecord::From(state->document.document.working, 40);
    EXPECT_EQ(ans.SegmentText(7), "RD1");
    EXPECT_EQ(ans.Bcc().range.EndIndex(), 2);  // two tail items before [BCC]
    EXPECT_EQ(state->document.document.working.U16(doc::kChannel), kChannel422);
    EXPECT_EQ(state->document.document.working.U8(doc::kDelayTime), 12);
}

}  // namespace
}  // namespace velk::test
