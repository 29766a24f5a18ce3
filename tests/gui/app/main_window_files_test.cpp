// The file commands' desktop conventions: their keys, the File menu's
// mnemonic, Recent Files and a frame file dropped on the window.

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/connection.h"
#include "app/recent_files.h"
#include "main_window_fixture.h"
#include "platform/qt/menu_builder.h"

namespace velk::test {
namespace {

using platform::Answer;

// The tests compare this word for word with the text of the first recorded box, so a change to the
// wording in the program has to be repeated here.
constexpr const char* kPrompt = "Save current file before closing?";

// The helpers work on the live window, so a test may call them only after Start has created it.
class MainWindowFilesTest : public MainWindowFixture {
  protected:
    // A frame file whose response waiting time is wait.
    std::string SavedFile(const std::string& name, const char* wait) {
        Panel().SetItemText(panel_id::kResponseWait, wait);
        // The name is queued first because the command runs to its end inside OnCommand and takes
        // the reply there. Pass the name with its .frm: a bare name gets the extension on saving,
        // and the returned path would then not be the file written.
        shell.fileNames.push_back(dir.File(name));
        window->OnCommand(cmd::kSaveAs, 0);
        return dir.File(name);
    }
    std::vector<std::string> RecentTexts() {
        std::vector<std::string> texts;
        for (QAction* a : window->RecentFilesMenu()->actions())
            texts.push_back(a->text().toStdString());
        return texts;
    }
    // Returns whether the window accepted the drag, not what became of the drop. As on a real
    // desktop, a refused enter event means that no drop follows. Both events are delivered
    // synchronously, so data outlives them, and any question the drop raises has been answered
    // when the call returns.
    bool Drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &drop);
        return true;
    }
};

TEST_F(MainWindowFilesTest, CtrlKeysRunTheFileCommandsAndShowInTheMenu) {
    Start();
    // Qt matches a window's shortcuts only while that window is active, so the key clicks further
    // down would be lost without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenuBar* bar = window->menuBar();
    EXPECT_EQ(bar->actions().front()->text().toStdString(), "&File") << "Alt+F opens it";
    const struct {
        int command;
        const char* keys;
    } keys[] = {{cmd::kNew, "Ctrl+N"},
                {cmd::kOpen, "Ctrl+O"},
                {cmd::kSave, "Ctrl+S"},
                {cmd::kSaveAs, "Ctrl+Shift+S"}};
    for (const auto& k : keys) {
        QAction* a = qt::FindCommandAction(bar, k.command);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut().toString().toStdString(), k.keys);
    }
    // The keys reach the dispatch from any control: Ctrl+Shift+S asks a
    // name, Ctrl+N then offers to save, Ctrl+O opens the file again.
    Panel().Focus(panel_id::kBaudrate);
    shell.fileNames.push_back(dir.File("keys"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    // The shell's count runs on through the whole test: 1 after Save As, 2 after Open, and still 2
    // after the last Ctrl+S.
    EXPECT_EQ(shell.fileDialogs.size(), 1u);
    EXPECT_EQ(state->document.documentName.Path(), dir.File("keys.frm"));
    EditPanel();
    shell.answers.push_back(Answer::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, kPrompt);
    EXPECT_TRUE(state->document.documentName.IsUntitled());
    // The new document has no changes, so Open goes straight to its dialog and needs no queued
    // answer.
    shell.fileNames.push_back(dir.File("keys.frm"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(state->document.documentName.Path(), dir.File("keys.frm"));
    EditPanel();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shell.fileDialogs.size(), 2u) << "Save of a named document asks no name";
    EXPECT_FALSE(IsModified(state->document));
}

TEST_F(MainWindowFilesTest, RecentFilesListTheLastFilesAndOpenThemAsOpenDoes) {
    Start();
    EXPECT_FALSE(window->RecentFilesMenu()->isEnabled());
    const std::string a = SavedFile("a.frm", "11");
    const std::string b = SavedFile("b.frm", "22");
    EXPECT_TRUE(window->RecentFilesMenu()->isEnabled());
    // The newest file comes first, and the number before the path is the entry's mnemonic.
    EXPECT_EQ(RecentTexts(), (std::vector<std::string>{"&1 " + b, "&2 " + a}));
    EXPECT_EQ(ReadRecentFiles(settings), (std::vector<std::string>{b, a}));

    // An entry opens its file, after the save question.
    EditPanel();
    shell.answers.push_back(Answer::No);
    // Entry 1 is a, because b was saved last. Opening it moves it to the front, and the response
    // time reads 11 from the file.
    window->RecentFilesMenu()->actions()[1]->trigger();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, kPrompt);
    EXPECT_EQ(state->document.documentName.Path(), a);
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "11");
    EXPECT_EQ(RecentTexts().front(), "&1 " + a);

    // The list outlives the process; one that is gone is said and leaves.
    NewState();
    // NewState keeps the settings and the history file, so the list returns as a, b and the window
    // starts with a open.
    Start();
    EXPECT_EQ(RecentTexts().size(), 2u);
    // b is now entry 1. Its entry must vanish while the open document stays a.
    std::filesystem::remove(b);
    shell.boxes.clear();
    window->RecentFilesMenu()->actions()[1]->trigger();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, b + "\nThis file no longer exists.");
    EXPECT_EQ(state->document.documentName.Path(), a);
    EXPECT_EQ(RecentTexts(), (std::vector<std::string>{"&1 " + a}));

    // A new process, untitled: its first dialog opens where the last file was.
    NewState(/*keepHistory=*/false);
    // Without the history file nothing is reopened, but the settings still hold the recent list,
    // which supplies the folder.
    Start();
    ASSERT_TRUE(state->document.documentName.IsUntitled());
    // The empty reply cancels the dialog; only the folder it was given matters here.
    shell.fileNames.push_back(std::nullopt);
    window->OnCommand(cmd::kOpen, 0);
    ASSERT_FALSE(shell.fileDialogs.empty());
    EXPECT_EQ(shell.fileDialogs.back().initialFolder,
              std::filesystem::canonical(std::filesystem::path(a).parent_path()).string());
}

TEST_F(MainWindowFilesTest, ADroppedFrameFileOpensAsOpenDoes) {
    Start();
    const std::string a = SavedFile("drop.frm", "33");
    window->OnCommand(cmd::kNew, 0);
    EditPanel();
    shell.boxes.clear();
    // The refusal comes at the drag enter, so no question is asked and the answer queued next is
    // still there for the real drop.
    EXPECT_FALSE(Drop(QString::fromStdString(dir.File("notes.txt")))) << "not a frame file";
    shell.answers.push_back(Answer::Cancel);
    ASSERT_TRUE(Drop(QString::fromStdString(a)));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, kPrompt);
    EXPECT_TRUE(state->document.documentName.IsUntitled()) << "Cancel keeps the document";
    shell.answers.push_back(Answer::No);
    // The cancelled drop left the edit in place, so this one asks again and uses the No.
    ASSERT_TRUE(Drop(QString::fromStdString(a)));
    EXPECT_EQ(state->document.documentName.Path(),
              QDir::toNativeSeparators(QString::fromStdString(a)).toStdString());
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "33");
}

// A history file of an earlier version holds Qt's forward slashes: the
// document's name is in the system's own separators all the same.
TEST_F(MainWindowFilesTest, TheRememberedPathIsShownInTheSystemsSeparators) {
    Start();
    const std::string path = SavedFile("slashes.frm", "44");
    // The window writes the history as it ends, so it has to go before WriteHistory. If it were
    // left to NewState, its own path would replace the one with forward slashes.
    window.reset();
    WriteHistory(QDir::fromNativeSeparators(QString::fromStdString(path)).toStdString());
    NewState();
    Start();
    // Where the system's separator is the forward slash, both conversions change nothing and this
    // is a plain reopening.
    const std::string native = QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
    EXPECT_EQ(state->document.documentName.Path(), native);
    EXPECT_EQ(Caption(), "Frame Editor (" + native + ")");
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "44");
}

}  // namespace
}  // namespace velk::test
