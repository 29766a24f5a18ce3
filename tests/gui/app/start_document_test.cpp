// A frame file named on the editor's command line: opened at start-up in
// place of the history's document, or the open failure and a new document.

#include <string>

#include "app/command_line.h"
#include "main_window_fixture.h"

namespace velk::test {
namespace {

class StartDocument : public MainWindowFixture {
  protected:
    // A frame file whose station and delay differ from the defaults'.
    std::string FrameFile(const std::string& name, uint8_t station) {
        Image w;
        ResetToDefaults(w);
        w.SetU8(doc::kStation, station);
        w.SetU8(doc::kDelayTime, 42);
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFrameFileFrom(path, w, 0, shell, nullptr));
        return path;
    }
};

TEST_F(StartDocument, TheNamedFileReplacesTheHistorysAndIsRememberedNext) {
    WriteHistory(FrameFile("remembered.frm", 3));
    const std::string named = FrameFile("named.frm", 17);
    state->startDocument = named;
    Start();
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(state->document.documentName.Path(), named);
    EXPECT_EQ(Caption(), "Frame Editor (" + named + ")");
    EXPECT_EQ(state->document.document.reference.U8(doc::kStation), 17);
    EXPECT_EQ(Panel().GetItemText(panel_id::kDelayTime), "42");
    EXPECT_FALSE(IsModified(state->document));

    // It is the last document now: the next plain start opens it.
    window->close();
    NewState();
    Start();
    EXPECT_EQ(state->document.documentName.Path(), named);
    EXPECT_EQ(state->document.document.reference.U8(doc::kStation), 17);
}

// A named file that cannot be read is treated as a remembered one that is
// gone: the message once, then an untitled new document (not the history's).
TEST_F(StartDocument, AFileThatCannotBeReadGivesTheMessageAndANewDocument) {
    const std::string remembered = FrameFile("remembered.frm", 3);
    const std::string tooLong = dir.File(std::string(DocumentName::kPathSize, 'x') + ".frm");
    for (const std::string& named : {dir.File("missing.frm"), dir.path().string(), tooLong}) {
        SCOPED_TRACE(named.substr(0, 80));
        NewState(false);
        WriteHistory(remembered);
        shell.boxes.clear();
        state->startDocument = named;
        Start();
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text,
                  "Failed to open frame file. Initial value will be set.");
        EXPECT_EQ(shell.boxes[0].Caption(), "File Open Error");
        EXPECT_TRUE(state->document.documentName.IsUntitled());
        EXPECT_EQ(Caption(), "Frame Editor (untitled.frm)");
        EXPECT_EQ(state->document.document.reference.U8(doc::kStation), 0);
        EXPECT_EQ(Panel().GetItemText(panel_id::kDelayTime), "0");
    }
}

}  // namespace
}  // namespace velk::test
