// File > Check Frames: the linter's findings on the working image in a list;
// a double click edits the finding's frame and the list is made again.

#include "app/check_frames_dialog.h"

#include <QFontMetrics>
#include <QListWidget>

#include "document/ui/segment_editor_dialog.h"
#include "main_window_fixture.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

#include <fstream>

namespace velk::test {
namespace {

using namespace check_frames_id;

// Runs the Check Frames command of a real main window on a document prepared to give two findings.
// The dialogs are answered by handlers that each test queues with shell.Then before it sends the
// command, and they are used in the order the dialogs open. What a handler sees is mostly copied
// into locals and compared once the command has returned. Tests that need another document replace
// the working image after SetUp.
class CheckFrames : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Start();
        // Frames 1 and 4: the same Receive layout. Frame 2: an array of size 0.
        const FrameSpec ack{.name = "ACK_RX",
                            .direction = 2,
                            .header = {0x06},
                            .segments = {{SegmentType::ArrayNone, "RD1", 4}},
                            .tail = {0x03}};
        // Only the name changes, so direction, header, segments and tail stay equal to those of
        // frame 1. That is what makes frame 4 indistinguishable from it.
        FrameSpec again = ack;
        again.name = "ACK2";
        state->document.document.working =
            DocumentOf({{1, ack},
                        {4, again},
                        {2,
                         {.name = "ZERO",
                          .header = {0x02},
                          .segments = {{SegmentType::ArrayNone, "SD1", 0}},
                          .tail = {0x03}}}});
        // The working image was replaced behind the window's back, so the panel has to be filled
        // again from it.
        ShowDocument(state->document, Panel());
    }
    // The window goes first because it shows the document that state holds.
    void TearDown() override {
        window.reset();
        state.reset();
    }

    // A copy of the dialog's texts as plain strings, since the list is refilled while the dialog
    // is open and the dialog is not there to ask after the command.
    struct Shown {
        std::string summary;
        std::vector<std::string> lines;
    };
    static Shown Read(qt::TemplateDialog& d) {
        Shown s{d.GetItemText(kSummary), {}};
        for (int i = 0; i < d.ListCount(kFindings); ++i)
            s.lines.push_back(d.ListText(kFindings, i));
        return s;
    }
};

// The two handlers nest: the segment editor opens and closes within the first handler's double
// click, so the second handler runs in the middle of the first.
TEST_F(CheckFrames, ListsTheFindingsAndADoubleClickEditsTheFrame) {
    Shown before, after;
    shell.Then([&](qt::TemplateDialog& d) {
        before = Read(d);
        // The finding about frame 4: its segment editor opens.
        d.ListSelect(kFindings, 1);
        // Returns only after the editor has been closed, so the Read that follows sees the list as
        // made from the edited frame.
        d.OnCommand(kFindings, qt::kDblClick);
        after = Read(d);
        d.OnCommand(kClose, qt::kBnClicked);
        return 0;
    });
    int editedFrame = -1;
    // Changing the header from ACK to NAK gives frame 4 a byte that tells it from frame 1. Its
    // finding must then vanish, while the one about frame 2 stays.
    shell.Then([&](qt::TemplateDialog& d) {
        editedFrame = static_cast<SgEditorDialog&>(d).FrameIndex();
        d.SetItemText(sg::kName, "NAK_RX");
        d.SetItemText(sg::kHeader, "[NAK]");
        d.OnCommand(sg::kOk, qt::kBnClicked);
        return 1;
    });
    window->OnCommand(res::cmd::kCheckFrames, 0);

    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"CHECKFRAMES", "SgEditor"}));
    EXPECT_EQ(before.summary, "2 findings in 2 frames. Double-click one to edit its frame.");
    EXPECT_EQ(before.lines,
              (std::vector<std::string>{
                  "frame 2 ZERO: segment 1: the array SD1 has size 0 and carries no byte",
                  "frame 4 ACK2: no byte string tells it from frame 1 ACK_RX (both Receive, the "
                  "same layout): the module and the monitor take every such frame for both"}));
    EXPECT_EQ(editedFrame, 4);
    EXPECT_EQ(after.lines, std::vector<std::string>{before.lines[0]}) << "made again";
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 4), "4 NAK_RX") << "the panel's line too";
    EXPECT_TRUE(shell.boxes.empty());
}

// Each finding shows whole, on as many lines as it takes.
TEST_F(CheckFrames, EachFindingShowsWholeWrappedToTheList) {
    // The expectations sit inside the handler, so if no dialog opened they would be skipped and
    // the test would pass; this flag catches that.
    bool checked = false;
    shell.Then([&](qt::TemplateDialog& d) {
        // Row rectangles and the viewport width mean something only once the dialog is shown and
        // its layout events have been processed.
        d.show();
        QApplication::processEvents();
        auto* list = d.ItemAs<QListWidget>(kFindings);
        const int room = list->viewport()->width();
        const QFontMetrics fm = list->fontMetrics();
        bool wrapped = false;
        for (int i = 0; i < list->count(); ++i) {
            const QRect r = list->visualItemRect(list->item(i));
            const QString text = list->item(i)->text();
            EXPECT_LE(r.right(), room) << i;
            // What the text takes at the item's width, wrapped at words.
            const QRect need =
                fm.boundingRect(QRect(0, 0, r.width() - 6, 10000), Qt::TextWordWrap, text);
            // A row lower than its wrapped text would cut off the last lines of the finding.
            EXPECT_GE(r.height(), need.height()) << text.toStdString();
            wrapped = wrapped || fm.horizontalAdvance(text) > room;
            wrapped = wrapped && r.height() >= 2 * fm.lineSpacing();
        }
        EXPECT_TRUE(wrapped) << "a finding longer than the list is on several lines";
        checked = true;
        return 0;
    });
    window->OnCommand(res::cmd::kCheckFrames, 0);
    EXPECT_TRUE(checked);
}

// The edit command is sent straight to the dialog although its button is disabled, so the handler
// itself must cope with an empty list. Had an editor opened, its name would follow CHECKFRAMES in
// dialogNames.
TEST_F(CheckFrames, ACleanDocumentSaysSoAndHasNothingToEdit) {
    ResetToDefaults(state->document.document.working);
    shell.Then([&](qt::TemplateDialog& d) {
        EXPECT_EQ(Read(d).summary,
                  "No finding: nothing in the frames stands in the way of a module.");
        EXPECT_EQ(d.ListCount(kFindings), 0);
        EXPECT_FALSE(d.IsEnabled(kEdit));
        d.OnCommand(kEdit, qt::kBnClicked);  // nothing to open
        d.OnCommand(kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kCheckFrames, 0);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"CHECKFRAMES"});
}

// A file cut short reads as defaults past its end: that is a finding of its
// own, first, with no frame to edit.
TEST_F(CheckFrames, AFileThatIsNotAWholeFrameFileIsAFindingOfItsOwn) {
    const std::string cut = dir.File("cut.frm");
    Image image;
    ResetToDefaults(image);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 300);
    ResetToDefaults(state->document.document.working);
    int32_t portIndex = 0;
    std::string reason;
    // Loading a short file succeeds. The 300 bytes are themselves defaults, so the image gives the
    // linter nothing to report, and the finding has to come from what documentRead recorded about
    // the file.
    ASSERT_TRUE(LoadFrameFileInto(cut, state->document.document.working, portIndex, reason,
                                  &state->document.documentRead))
        << reason;
    Shown shown;
    shell.Then([&](qt::TemplateDialog& d) {
        shown = Read(d);
        d.ListSelect(kFindings, 0);
        // The row is selected and double-clicked as in the first test, but it belongs to no frame,
        // so CHECKFRAMES must remain the only dialog.
        d.OnCommand(kFindings, qt::kDblClick);  // nothing to open
        d.OnCommand(kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kCheckFrames, 0);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"CHECKFRAMES"});
    // Stops the test here if the list is empty, since the next check reads its first line.
    ASSERT_FALSE(shown.lines.empty());
    EXPECT_EQ(shown.lines[0],
              "the file holds 300 bytes; a frame file holds 24100: the rest reads as defaults");
    EXPECT_EQ(shown.summary, "1 finding, about the file itself.");
}

}  // namespace
}  // namespace velk::test
