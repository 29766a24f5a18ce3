/*
 * Drives the main window through start-up, file commands, keys, menus and closing, and checks what
 * the user would see or find on disk. The tests queue replies in the scripted shell, start the
 * window, send it commands, keys or messages, and then look at the recorded boxes and dialogs, the
 * panel and the files. A reply has to be queued before the command that uses it, because the
 * command runs to its end inside the call. A restart is played by NewState and Start over the same
 * settings and program folder. The shell is shared by such restarts, so its records grow until a
 * test clears them.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyleOption>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QSettings>

#include "app/connection.h"
#include "document/frame_record.h"
#include "document/ui/segment_editor_dialog.h"
#include "main_window_fixture.h"
#include "platform/qt/qt_settings.h"
#include "support/gui/suite_settings.h"

namespace velk::test {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// New, Open, closing and Alt+X all have to ask with this exact text.
constexpr const char* kPrompt = "Save current file before closing?";

class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, StartsUntitledWithoutAHistoryFile) {
    Start();
    EXPECT_EQ(Caption(), "Frame Editor (untitled.frm)");
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(state->document.documentName.IsUntitled());
    EXPECT_FALSE(IsModified(state->document));
    // The defaults on the panel.
    EXPECT_TRUE(Panel().IsChecked(panel_id::kRs232Side));
    EXPECT_EQ(Panel().ListCount(panel_id::kStation), 32);
    EXPECT_EQ(Panel().ListText(panel_id::kStation, 31), "31");
    EXPECT_EQ(Panel().ListSelection(panel_id::kStation), 0);
    EXPECT_EQ(Panel().ListText(panel_id::kBaudrate, Panel().ListSelection(panel_id::kBaudrate)),
              "9600");
    EXPECT_EQ(Panel().GetItemText(panel_id::kInitCommand), "ATZ");
    EXPECT_EQ(Panel().ListCount(panel_id::kFrameList), 64);
    // A line is the frame's number, a space and its name; an unnamed frame therefore ends in the
    // space.
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 63), "63 ");
    EXPECT_EQ(Panel().GetItemText(panel_id::kStatusLine), "");
    EXPECT_TRUE(Panel().HasFocus(panel_id::kStation));
    EXPECT_EQ(state->monitorSelection.channel, kChannel232);
    // Offline menu state: Connect and Port available, the online commands grayed.
    std::map<int, bool> menu;
    // Later changes overwrite earlier ones, so the map holds the final state of each command. at()
    // throws for a command that was never set, which fails the test instead of passing as grayed.
    for (const auto& m : shell.menuChanges)
        menu[m.command] = m.enabled;
    EXPECT_TRUE(menu.at(cmd::kConnect));
    EXPECT_TRUE(menu.at(cmd::kPort));
    EXPECT_FALSE(menu.at(cmd::kDisconnect));
    EXPECT_FALSE(menu.at(cmd::kMonitor));
}

TEST_F(MainWindowTest, FixedSizeWindowWithTheMenu) {
    Start();
    // Equal limits leave the user nothing to resize, and the maximise button has to be missing as
    // well.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_NE(window->menuBar(), nullptr);
    EXPECT_EQ(window->menuBar()->actions().size(), 5);
}

// One size for the font, whichever document it starts with: untitled (the
// RS-232C side's long line types) or an RS-422 document from the history.
TEST_F(MainWindowTest, TheWindowHasOneSizeUntitledOrWithARememberedDocument) {
    Start();
    // Both sizes are taken on the RS-232C side of an untitled document and serve as the measure
    // for the restart.
    const QSize untitled = window->size();
    const QSize panel = Panel().size();
    window->OnCommand(panel_id::kRs422Side, qt::kBnClicked);
    shell.fileNames.push_back(dir.File("side422.frm"));
    window->OnCommand(cmd::kSaveAs, 0);
    // The document has just been saved, so closing asks nothing, and it leaves the history naming
    // the RS-422 file.
    window->close();
    NewState();
    Start();
    ASSERT_EQ(state->document.documentName.Path(), dir.File("side422.frm"));
    ASSERT_TRUE(Panel().IsChecked(panel_id::kRs422Side));
    EXPECT_EQ(Panel().ListText(panel_id::kType, 0), "RS 422");
    EXPECT_EQ(Panel().size(), panel);
    EXPECT_EQ(window->size(), untitled);
    // The longest line type still shows whole after the switch back.
    window->OnCommand(panel_id::kRs232Side, qt::kBnClicked);
    // An elided entry would carry its full text as a tool tip, so an empty tip stands for a text
    // that fits.
    auto* type = qobject_cast<QComboBox*>(Panel().Item(panel_id::kType));
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->toolTip().isEmpty()) << "not elided";
}

#ifndef _WIN32  // FIFOs, /dev/zero and alarm() are POSIX
// A remembered name that is gone, or stands for no file (a FIFO would block
// an open for ever, the window never shown): the message, then untitled.
TEST_F(MainWindowTest, RemembeedFileThatIsGoneGivesTheMessageThenUntitled) {
    // Creates the FIFO without a writer, which is what makes a plain open for reading block.
    ASSERT_EQ(mkfifo(dir.File("pipe.frm").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.frm"));
    for (const std::string& remembered : {dir.File("gone.frm"), dir.File("pipe.frm"),
                                          dir.File("folder.frm"), std::string("/dev/zero")}) {
        SCOPED_TRACE(remembered);
        // Removes the history of the previous round. It has to come before WriteHistory, or the
        // name just written would be deleted with it.
        NewState(false);
        shell.boxes.clear();
        WriteHistory(remembered);
        alarm(30);  // a blocked start ends the test instead of hanging it
        Start();
        // Cancels the pending alarm. This is reached even if an assertion in Start fails, since
        // that returns from Start and not from the test.
        alarm(0);
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text,
                  "Failed to open frame file. Initial value will be set.");
        EXPECT_EQ(shell.boxes[0].Caption(), "File Open Error");
        EXPECT_EQ(Caption(), "Frame Editor (untitled.frm)");
        EXPECT_TRUE(state->document.documentName.IsUntitled());
    }
    // File > Open of the FIFO: the same, at once.
    shell.boxes.clear();
    shell.fileNames.push_back(dir.File("pipe.frm"));
    alarm(30);
    window->OnCommand(cmd::kOpen, 0);
    alarm(0);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].Caption(), "File Open Error");
    EXPECT_EQ(Caption(), "Frame Editor (untitled.frm)");
    EXPECT_TRUE(state->document.documentName.IsUntitled());
}
#endif

TEST_F(MainWindowTest, SavedNewDocumentIsAFrameFileAndReopensByTheHistory) {
    Start();
    // The name is given without an extension; the file appears as first.frm.
    shell.fileNames.push_back(dir.File("first"));
    window->OnCommand(cmd::kSave, 0);
    const std::string path = dir.File("first.frm");
    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    EXPECT_EQ(shell.fileDialogs[0].mode, platform::FileDialogSpec::Mode::Save);
    EXPECT_EQ(shell.fileDialogs[0].initialName, "");  // a new document proposes no name
    const auto bytes = ReadBytes(path);
    // An assertion and not an expectation, because the next lines index into the bytes.
    ASSERT_EQ(bytes.size(), 24100u);
    EXPECT_EQ(bytes[0], 0xE8);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(Caption(), "Frame Editor (" + path + ")");

    // Closing writes the history file; the next start opens the file again.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadBytes(HistoryPath()).size(), 772u);
    // Keeps the history file, which is what leads the next start back to the document.
    NewState();
    Start();
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(Caption(), "Frame Editor (" + path + ")");
    EXPECT_EQ(state->document.documentName.Path(), path);
}

TEST_F(MainWindowTest, NothingIsAskedWithoutChanges) {
    Start();
    window->OnCommand(cmd::kNew, 0);
    // The cancelled Open leaves the document unchanged, so the close after it has no reason to ask
    // either.
    shell.fileNames.push_back(std::nullopt);
    window->OnCommand(cmd::kOpen, 0);
    window->close();
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_FALSE(window->isVisible());
}

// The prompt of New, Open and close, answered each way on an untitled,
// changed document whose save dialog gives a name.
TEST_F(MainWindowTest, SaveBeforeDiscardPrompt) {
    enum Command { kNewCmd, kOpenCmd, kCloseCmd };
    struct Case {
        Command command;
        Answer answer;
        bool saved;   // the changed document was written
        bool goesOn;  // the command went on after the prompt
    };
    // Yes saves and goes on, No goes on without saving, and Cancel does neither, the same for all
    // three commands.
    const Case cases[] = {
        {kNewCmd, Answer::Yes, true, true},        {kNewCmd, Answer::No, false, true},
        {kNewCmd, Answer::Cancel, false, false},   {kOpenCmd, Answer::Yes, true, true},
        {kOpenCmd, Answer::No, false, true},       {kOpenCmd, Answer::Cancel, false, false},
        {kCloseCmd, Answer::Yes, true, true},      {kCloseCmd, Answer::No, false, true},
        {kCloseCmd, Answer::Cancel, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Drops the history, so each case starts untitled whatever the case before it saved.
        NewState(false);
        shell.boxes.clear();
        shell.fileDialogs.clear();
        Start();
        EditPanel();
        // Each case gets a path of its own; otherwise the check for the file would find the one an
        // earlier case had written.
        const std::string savePath = dir.File("saved" + std::to_string(n++) + ".frm");
        shell.answers.push_back(c.answer);
        // The save name goes in ahead of Open's reply because the save dialog is the first to run.
        // In the other order Yes with Open would cancel the save.
        if (c.answer == Answer::Yes)
            shell.fileNames.push_back(savePath);
        if (c.command == kOpenCmd)
            shell.fileNames.push_back(std::nullopt);  // then cancel Open

        switch (c.command) {
            case kNewCmd:
                window->OnCommand(cmd::kNew, 0);
                break;
            case kOpenCmd:
                window->OnCommand(cmd::kOpen, 0);
                break;
            case kCloseCmd:
                // Exit stands in for the close here and has to pass through the same prompt.
                window->OnCommand(cmd::kExit, 0);
                break;
        }
        // At least one box is needed before boxes[0] may be read; the exact count is checked after
        // its contents.
        ASSERT_GE(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].spec.text, kPrompt);
        EXPECT_EQ(shell.boxes[0].Caption(), "Computer Link");
        EXPECT_EQ(shell.boxes[0].spec.icon, Icon::Question);
        EXPECT_EQ(shell.boxes[0].spec.buttons, Buttons::YesNoCancel);
        EXPECT_EQ(shell.boxes.size(), 1u);

        EXPECT_EQ(std::filesystem::exists(savePath), c.saved);
        if (c.saved) {
            // The delay time is stored in byte 30 of the file, so the edit to 77 can be read there
            // directly.
            EXPECT_EQ(ReadBytes(savePath)[30], 77);  // the panel's edit went into the file
        }
        const bool open = window->isVisible();
        if (c.command == kCloseCmd) {
            // The window stays visible exactly when the prompt called the close off.
            EXPECT_EQ(open, !c.goesOn);
        } else {
            EXPECT_TRUE(open);
            // After New the defaults; after the cancelled Open the last saved state
            // (with the edit when Yes saved it); after Cancel the edit is still there.
            const bool edited = !c.goesOn || (c.command == kOpenCmd && c.saved);
            // Open with Yes shows 77, because the saved edit is now the last saved state. Open
            // with No falls back to 0. New with Yes shows 0 although 77 was saved, since the
            // defaults replace it.
            EXPECT_EQ(Panel().GetItemText(panel_id::kDelayTime), edited ? "77" : "0");
        }
        // Open's dialog runs only when the prompt let it.
        const size_t expectedDialogs = (c.saved ? 1 : 0) + (c.command == kOpenCmd && c.goesOn);
        EXPECT_EQ(shell.fileDialogs.size(), expectedDialogs);
        // Open with Cancel never reaches its own dialog and leaves a reply in the queue, which the
        // next case would take as its save name.
        shell.answers.clear();
        shell.fileNames.clear();
    }
}

TEST_F(MainWindowTest, YesOnANamedDocumentSavesWithoutAskingAName) {
    Start();
    shell.fileNames.push_back(dir.File("named"));
    window->OnCommand(cmd::kSaveAs, 0);
    const std::string path = dir.File("named.frm");
    // Byte 30 is 0 before the edit, so the 77 found later must come from the save that the prompt
    // made.
    ASSERT_EQ(ReadBytes(path)[30], 0);

    EditPanel();
    shell.answers.push_back(Answer::Yes);
    window->OnCommand(cmd::kNew, 0);
    EXPECT_EQ(shell.fileDialogs.size(), 1u);  // only the Save As
    EXPECT_EQ(ReadBytes(path)[30], 77);
    EXPECT_TRUE(state->document.documentName.IsUntitled());
    EXPECT_EQ(Caption(), "Frame Editor (untitled.frm)");
}

TEST_F(MainWindowTest, NoThenCancelledOpenShowsTheLastSavedState) {
    Start();
    shell.fileNames.push_back(dir.File("kept"));
    // Stored by the save that follows, so 9 is the value to return to.
    Panel().SetItemText(panel_id::kCharWait, "9");
    window->OnCommand(cmd::kSave, 0);
    ASSERT_FALSE(IsModified(state->document));

    Panel().SetItemText(panel_id::kCharWait, "42");
    shell.answers.push_back(Answer::No);
    shell.fileNames.push_back(std::nullopt);
    window->OnCommand(cmd::kOpen, 0);
    // No drops the 42 before Open's dialog appears, so cancelling the dialog brings back the saved
    // 9 and not the edit.
    EXPECT_EQ(Panel().GetItemText(panel_id::kCharWait), "9");
    EXPECT_FALSE(IsModified(state->document));
    EXPECT_EQ(Caption(), "Frame Editor (" + dir.File("kept.frm") + ")");
}

TEST_F(MainWindowTest, OpenOfAMissingNameMakesANewDocumentUnderIt) {
    Start();
    shell.fileNames.push_back(dir.File("fresh"));
    // This answers the question about creating the file. The untouched document raises no save
    // question that would use the reply first.
    shell.answers.push_back(Answer::Yes);
    window->OnCommand(cmd::kOpen, 0);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_NE(shell.boxes[0].spec.text.find("does not exist"), std::string::npos);
    const std::string path = dir.File("fresh.frm");
    EXPECT_EQ(state->document.documentName.Path(), path);
    EXPECT_EQ(Caption(), "Frame Editor (" + path + ")");
    EXPECT_FALSE(std::filesystem::exists(path));  // created at the first save
    // The document already has its name, so the file is written without a second dialog.
    window->OnCommand(cmd::kSave, 0);
    EXPECT_EQ(ReadBytes(path).size(), 24100u);
    EXPECT_EQ(shell.fileDialogs.size(), 1u);  // Save asked no name
}

TEST_F(MainWindowTest, OpenReadsTheFileAndDeclinedCreationKeepsTheDocument) {
    Start();
    Panel().SetItemText(panel_id::kResponseWait, "12");
    shell.fileNames.push_back(dir.File("doc"));
    window->OnCommand(cmd::kSaveAs, 0);
    window->OnCommand(cmd::kNew, 0);
    // The value of a new document, different from the 12 in the file, so the reopening below is
    // seen to load something.
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "5");

    shell.fileNames.push_back(dir.File("doc.frm"));
    window->OnCommand(cmd::kOpen, 0);
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "12");
    EXPECT_EQ(Caption(), "Frame Editor (" + dir.File("doc.frm") + ")");

    // A name that does not exist, creation declined: back to the dialog, which
    // is cancelled then.
    shell.fileNames.push_back(dir.File("nothere"));
    shell.answers.push_back(Answer::No);
    shell.fileDialogs.clear();
    window->OnCommand(cmd::kOpen, 0);
    EXPECT_EQ(shell.fileDialogs.size(), 2u);
    EXPECT_EQ(state->document.documentName.Path(), dir.File("doc.frm"));
    EXPECT_EQ(Panel().GetItemText(panel_id::kResponseWait), "12");
}

TEST_F(MainWindowTest, FailedSaveInTheNewPromptClearsTheNameOpenKeepsIt) {
    // The folder does not exist, so the file cannot be created there.
    const std::string unwritable = dir.File("no-such-folder/x");
    for (int command : {cmd::kNew, cmd::kOpen}) {
        SCOPED_TRACE(command);
        NewState(false);
        shell.boxes.clear();
        Start();
        EditPanel();
        shell.answers.push_back(Answer::Yes);
        // The prompt's Yes leads to the save dialog, which gets the name that cannot be written.
        shell.fileNames.push_back(unwritable);
        window->OnCommand(command, 0);
        // The first box is the prompt and the second the error.
        ASSERT_EQ(shell.boxes.size(), 2u);
        // The editor's text, then the file and why (the system's reason).
        EXPECT_EQ(shell.boxes[1].spec.text.rfind(
                      "Frame file save error.\n\n" + unwritable + ".frm: cannot be created: ", 0),
                  0u)
            << shell.boxes[1].spec.text;
        // After the failed save New leaves the document untitled, while Open leaves it under the
        // name that could not be written.
        EXPECT_EQ(state->document.documentName.IsUntitled(), command == cmd::kNew);
        // The command ended: the edit is still on the panel.
        EXPECT_EQ(Panel().GetItemText(panel_id::kDelayTime), "77");
        EXPECT_TRUE(IsModified(state->document));
    }
}

TEST_F(MainWindowTest, CancelledSaveDialogsEndTheCommand) {
    Start();
    EditPanel();
    // No name is queued anywhere in this test, so each dialog counts as cancelled.
    window->OnCommand(cmd::kSave, 0);  // untitled: asks a name, cancelled
    window->OnCommand(cmd::kSaveAs, 0);
    EXPECT_EQ(shell.fileDialogs.size(), 2u);
    EXPECT_TRUE(state->document.documentName.IsUntitled());
    // Yes to the prompt, then cancel the save dialog: the close is called off.
    shell.answers.push_back(Answer::Yes);
    window->close();
    EXPECT_TRUE(window->isVisible());
    // The third dialog belongs to the prompt's Yes. The two before it came from Save and Save As.
    EXPECT_EQ(shell.fileDialogs.size(), 3u);
}

TEST_F(MainWindowTest, AltXClosesLikeExitWithThePrompt) {
    Start();
    EditPanel();
    Panel().Focus(panel_id::kDelayTime);
    shell.answers.push_back(Answer::Cancel);
    // The key goes to an edit, so the window has to catch it before the control handles it as
    // input.
    PressKey(Qt::Key_X, Qt::AltModifier, panel_id::kDelayTime);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, kPrompt);
    EXPECT_TRUE(window->isVisible());

    shell.answers.push_back(Answer::No);
    PressKey(Qt::Key_X, Qt::AltModifier, panel_id::kDelayTime);
    EXPECT_EQ(shell.boxes.size(), 2u);
    EXPECT_FALSE(window->isVisible());
    // The close stored the connection settings and the history.
    EXPECT_EQ(settings.values["VELKFEDIT/ConnectInfo/Port"], "0");
    EXPECT_EQ(settings.values["VELKFEDIT/ConnectInfo/Mode"], "0");
    EXPECT_TRUE(std::filesystem::exists(HistoryPath()));
}

TEST_F(MainWindowTest, TabCyclesTheListsAndButtonsAndBeepsElsewhere) {
    Start();
    // The cycle starts and ends with 184, so the last of the eleven steps checks the wrap from the
    // end back to the start.
    const int cycle[] = {184, 173, 152, 153, 154, 155, 172, 174, 611, 612, 167, 184};
    Panel().Focus(cycle[0]);
    for (size_t i = 1; i < std::size(cycle); ++i) {
        // Without an id the key goes to whichever control has the focus, so each step starts from
        // where the previous one ended.
        PressKey(Qt::Key_Tab);
        EXPECT_TRUE(Panel().HasFocus(cycle[i])) << "step " << i;
        // The style draws a focus frame only after a keyboard focus change.
        QStyleOption opt;
        // initFrom copies the widget's state into the option as the style would receive it. Moving
        // the focus without a keyboard reason would pass the focus check but leave the frame
        // undrawn.
        opt.initFrom(Panel().Item(cycle[i]));
        EXPECT_TRUE(opt.state & QStyle::State_KeyboardFocusChange) << "step " << i;
    }
    EXPECT_EQ(shell.beeps, 0);
    for (int id : {panel_id::kInitCommand, panel_id::kResponseWait, panel_id::kDelayTime,
                   panel_id::kCharWait}) {
        // A disabled control cannot take the focus, so each edit is enabled first, whatever side
        // the panel shows.
        Panel().Enable(id, true);
        Panel().Focus(id);
        const int before = shell.beeps;
        PressKey(Qt::Key_Tab, Qt::NoModifier, id);
        // One beep for each press, with the focus staying where it was.
        EXPECT_EQ(shell.beeps, before + 1) << id;
        EXPECT_TRUE(Panel().HasFocus(id)) << id;
    }
}

// A named frame 5 to clear and edit.
void DefineFrame(AppState& state, int n, const std::string& name) {
    // Writes directly into the working image. The panel does not follow until ShowDocument or a
    // refresh by the window.
    FrameRecord r = FrameRecord::From(state.document.document.working, n);
    r.SetName(name);
    r.StoreTo(state.document.document.working, n);
}

TEST_F(MainWindowTest, DeleteClearsOnlyTheSelectedFrameOfTheFocusedList) {
    Start();
    DefineFrame(*state, 5, "five");
    ShowDocument(state->document, Panel());
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 5), "5 five");

    // Focus in an edit: the key does nothing and never reaches the edit.
    Panel().Focus(panel_id::kDelayTime);
    // Frame 5 is selected while the focus is elsewhere, so the focus alone has to protect it from
    // the key.
    Panel().ListSelect(panel_id::kFrameList, 5);
    auto* edit = Panel().ItemAs<QLineEdit>(panel_id::kDelayTime);
    ASSERT_NE(edit, nullptr);
    edit->setText("123");
    edit->setCursorPosition(0);  // Delete would take the "1" if it got through
    PressKey(Qt::Key_Delete, Qt::NoModifier, panel_id::kDelayTime);
    EXPECT_EQ(FrameRecord::From(state->document.document.working, 5).Name(), "five");
    EXPECT_EQ(Panel().GetItemText(panel_id::kDelayTime), "123");

    // Focused list, no selection: nothing.
    Panel().ListSelect(panel_id::kFrameList, -1);
    Panel().Focus(panel_id::kFrameList);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(FrameRecord::From(state->document.document.working, 5).Name(), "five");

    // Focused list with line 5 selected: cleared without a question.
    Panel().ListSelect(panel_id::kFrameList, 5);
    // The key goes to the focused list. Clearing refreshes its text, and the checks below make
    // sure that the selection, the 64 lines and the focus survive that.
    PressKey(Qt::Key_Delete);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(FrameRecord::From(state->document.document.working, 5).Name(), "");
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 5), "5 ");
    EXPECT_EQ(Panel().ListSelection(panel_id::kFrameList), 5);
    EXPECT_EQ(Panel().ListCount(panel_id::kFrameList), 64);
    EXPECT_TRUE(Panel().HasFocus(panel_id::kFrameList));
    EXPECT_EQ(Panel().GetItemText(panel_id::kTxRx), "Tx/Rx: Send");
}

TEST_F(MainWindowTest, EnterEditsTheSelectedFrameOnlyFromTheFocusedList) {
    Start();
    std::vector<int> edited;
    auto record = [&](qt::TemplateDialog& d) {
        // The cast to a reference throws if another dialog opens, so a wrong dialog cannot pass as
        // the editor.
        auto& editor = dynamic_cast<SgEditorDialog&>(d);
        edited.push_back(editor.FrameIndex());
        // What the editor would store, so the refresh shows it.
        DefineFrame(*state, editor.FrameIndex(), "edited");
        return 0;
    };

    // With the focus on the station list Enter must open nothing, so no script is queued yet.
    Panel().Focus(panel_id::kStation);
    PressKey(Qt::Key_Return);
    EXPECT_TRUE(shell.dialogNames.empty());

    Panel().Focus(panel_id::kFrameList);
    // One script is queued for each dialog expected; the keypad Enter and the double click have to
    // lead to the same editor as Return.
    shell.Then(record);
    PressKey(Qt::Key_Return);  // no selection: frame 0
    shell.Then(record);
    Panel().ListSelect(panel_id::kFrameList, 9);
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    shell.Then(record);
    window->OnCommand(panel_id::kFrameList, qt::kDblClick);  // double click on line 9

    EXPECT_EQ(edited, (std::vector<int>{0, 9, 9}));
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"SgEditor", "SgEditor", "SgEditor"}));
    // The lines show the name written while the editor was open, so the window must refresh the
    // list after the dialog closes.
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 0), "0 edited");
    EXPECT_EQ(Panel().ListText(panel_id::kFrameList, 9), "9 edited");
    EXPECT_EQ(Panel().ListSelection(panel_id::kFrameList), 9);
    EXPECT_TRUE(Panel().HasFocus(panel_id::kFrameList));
}

TEST_F(MainWindowTest, FrameListSelectionShowsTheFrameInformation) {
    Start();
    FrameRecord r = FrameRecord::From(state->document.document.working, 3);
    r.SetName("three");
    r.SetDirection(2);
    r.StoreTo(state->document.document.working, 3);
    Panel().ListSelect(panel_id::kFrameList, 3);
    // The notification is sent by hand, so the test does not depend on ListSelect raising it.
    window->OnCommand(panel_id::kFrameList, qt::kSelChange);
    EXPECT_EQ(Panel().GetItemText(panel_id::kTxRx), "Tx/Rx: Receive");
}

TEST_F(MainWindowTest, UsbRemovalMessageAndOfflineMenu) {
    Start();
    // Setting the text through state has to reach the panel, which shows that the window has
    // hooked itself up to it.
    state->setStatusLine("Port: USB,  CPU: Stand Alone\n");
    EXPECT_EQ(Panel().GetItemText(panel_id::kStatusLine), "Port: USB,  CPU: Stand Alone\n");
    // Drops the changes made at start-up, so the count of 13 covers only those caused by the
    // message.
    shell.menuChanges.clear();
    window->OnUserMessage(kUmReadComplete);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Disconnected Fomr PLC.");
    EXPECT_EQ(shell.boxes[0].Caption(), "USB Disconnect");
    EXPECT_EQ(shell.boxes[0].spec.icon, Icon::Information);
    EXPECT_EQ(shell.menuChanges.size(), 13u);
    EXPECT_EQ(Panel().GetItemText(panel_id::kStatusLine), "");
}

TEST_F(MainWindowTest, CommandsBeforeTheInitialisationDoNothing) {
    // Start is left out on purpose: the window exists, but its deferred initialisation has not
    // been delivered, so commands must be ignored and the caption names no document.
    window = std::make_unique<MainWindow>(*state, shell);
    window->OnCommand(cmd::kSave, 0);
    window->OnCommand(cmd::kNew, 0);
    EXPECT_TRUE(shell.fileDialogs.empty());
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_EQ(Caption(), "Frame Editor");
}

TEST_F(MainWindowTest, WriteStopsOnATimeOutOfRange) {
    Start();
    Panel().ListSelect(panel_id::kBaudrate, 8);  // 57600
    // The limit lies between the two values used here: 51 is refused and 50 passes.
    Panel().SetItemText(panel_id::kResponseWait, "51");
    window->OnCommand(cmd::kWrite, 0);
    // Entry 8 gives code 9. The code is stored even though the command then stops at the time.
    EXPECT_EQ(state->choices.requestedBaudCode, 9);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].Caption(), "Error");
    EXPECT_TRUE(shell.dialogNames.empty());

    // In range: the write dialog opens; with no baud entry the requested code is -1.
    Panel().SetItemText(panel_id::kResponseWait, "50");
    Panel().ListSelect(panel_id::kBaudrate, -1);
    window->OnCommand(cmd::kWrite, 0);
    // No selection gives -1, not the 0 that adding one to the entry would give.
    EXPECT_EQ(state->choices.requestedBaudCode, -1);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"COMMREAD"});
}

TEST_F(MainWindowTest, ReadStoresThePanelAndOpensTheDialogWhatever) {
    Start();
    Panel().SetItemText(panel_id::kDelayTime, "300");
    Panel().SetItemText(panel_id::kCharWait, "6");
    Panel().ListSelect(panel_id::kStation, 3);
    window->OnCommand(cmd::kRead, 0);
    // Read reports the value once and still opens its dialog, where Write would have stopped.
    EXPECT_EQ(shell.boxes.size(), 1u);  // the out-of-range message
    // The station selected on the panel is in the working image, so the panel was stored in spite
    // of the message.
    EXPECT_EQ(state->document.document.working.U8(doc::kStation), 3);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"COMMREAD"});
}

TEST_F(MainWindowTest, StartUpReadsTheConnectionSettings) {
    // The values have to be there before Start, as they are read during the initialisation. Port
    // 15 selects USB, while port 2 in the restart test at the end does not.
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "15";
    settings.values["VELKFEDIT/ConnectInfo/Mode"] = "1";
    Start();
    EXPECT_EQ(state->connect.portIndex, 15);
    EXPECT_TRUE(state->connect.useUsb);
    EXPECT_EQ(state->connect.cpuMode, 1);
}

TEST_F(MainWindowTest, StoredSettingsOverrideThePortOfTheRememberedFile) {
    // A file saved with COM 3 chosen (not named com3: on Windows that is the device).
    Start();
    // The port is set in the state, and the save that follows puts it into the file.
    state->connect.portIndex = 2;
    shell.fileNames.push_back(dir.File("port3"));
    window->OnCommand(cmd::kSave, 0);
    window.reset();  // ends the process: the history names the file

    struct Case {
        const char* storedPort;  // nullptr: no settings yet
        int32_t portIndex;
    };
    // Without stored settings the 2 comes from the file; with 5 stored the settings win over it.
    for (const Case& c : {Case{nullptr, 2}, Case{"5", 5}}) {
        // Clears whatever an earlier window has stored, so the first case really has no port
        // setting.
        settings.values.clear();
        if (c.storedPort)
            settings.values["VELKFEDIT/ConnectInfo/Port"] = c.storedPort;
        NewState();
        Start();
        // The same file is reopened in both cases, so a different port can only come from the
        // settings.
        EXPECT_EQ(state->document.documentName.Path(), dir.File("port3.frm"));
        EXPECT_EQ(state->connect.portIndex, c.portIndex);
    }
}

TEST_F(MainWindowTest, OpenLibFromTheMenu) {
    Start();
    const std::string lib = dir.File("one.lib");
    std::ofstream(lib, std::ios::binary) << std::string(30, 'L');
    shell.fileNames.push_back(lib);
    window->OnCommand(cmd::kOpenLib, 0);
    ASSERT_TRUE(state->library.Loaded());
    EXPECT_EQ(state->library.image->bytes.size(), 30u);
    // The file consists of nothing but this character, so the header byte must have been taken
    // from the contents.
    EXPECT_EQ(state->library.image->header.kindByte, 'L');
    EXPECT_EQ(shell.fileDialogs.back().pattern, "*.lib");
}

// Through the real settings (redirected to a temporary folder by the test main).
TEST(MainWindowQtSettings, PortChoiceSurvivesARestart) {
    ScriptedGuiShell shell;
    platform::FakeClock clock;
    qt::QtSettings settings;
    TempDir dir;
    // Both runs are built on the same shell, settings and folder, so whatever the second one knows
    // has passed through the stored settings or the folder.
    auto makeState = [&] {
        auto s = std::make_unique<AppState>(shell, clock, settings);
        s->document.folders.programFolder = dir.path().string();
        return s;
    };
    {
        auto state = makeState();
        // Declared after state, so it is destroyed before the state it refers to when the block
        // ends.
        MainWindow w(*state, shell);
        // Delivers by hand the message that the window posted to itself, as the fixture's Start
        // does.
        w.OnUserMessage(kUmDeferredInit);
        w.show();
        state->connect.portIndex = 2;
        state->connect.cpuMode = 1;
        // Closing stores the two values; they were changed in memory only.
        w.close();
        ASSERT_FALSE(w.isVisible());
    }
    // Reads the keys through Qt itself, so an error that QtSettings made both in writing and in
    // reading would still show. QSettings objects for the same store within one process see each
    // other's changes at once.
    QSettings raw(SettingsFormat(), QSettings::UserScope, "Korvane", "Oberix");
    EXPECT_EQ(raw.value("VELKFEDIT/ConnectInfo/Port").toString(), "2");
    EXPECT_EQ(raw.value("VELKFEDIT/ConnectInfo/Mode").toString(), "1");

    auto state = makeState();
    MainWindow w(*state, shell);
    w.OnUserMessage(kUmDeferredInit);
    EXPECT_EQ(state->connect.portIndex, 2);
    EXPECT_EQ(state->connect.cpuMode, 1);
    EXPECT_FALSE(state->connect.useUsb);
    // The index also has to reach the settings the port is opened with, not just the connection
    // choice.
    EXPECT_EQ(state->connect.portSettings.comPortIndex, 2u);
}

}  // namespace
}  // namespace velk::test
