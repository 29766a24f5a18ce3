/*
 * Joins the editor's form to the document, the settings and the PLC link: menu entries, keys and
 * panel controls arrive at one command handler, which calls the matching method or dialog.
 * Construction builds the widgets and posts a message; the document and settings are loaded when
 * that message is handled, and until then commands other than closing are dropped. Edits stay in
 * the panel's controls until StorePanel moves them into the document, so saving, writing and
 * verifying store first, and a newly loaded document is shown afterwards. The shared AppState
 * holds the data and carries hooks into this window, which the destructor takes back.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "app/about_dialog.h"
#include "app/check_frames_dialog.h"
#include "app/command_line.h"
#include "app/connection.h"
#include "app/monitor_gate_dialog.h"
#include "app/network_choice.h"
#include "app/open_lib.h"
#include "app/recent_files.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_summary.h"
#include "document/ui/basic_parameter_panel.h"
#include "document/ui/segment_editor_dialog.h"
#include "files/file_dialogs.h"
#include "monitor/ui/frame_monitor_dialog.h"
#include "online/connect_sequence.h"
#include "online/module_diff.h"
#include "online/ui/change_mode_dialog.h"
#include "online/ui/flash_memory_dialogs.h"
#include "online/ui/link_control_dialog.h"
#include "online/ui/os_download_dialog.h"
#include "online/ui/read_write_dialog.h"
#include "online/ui/verify_dialog.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/menu_builder.h"

namespace velk {

namespace {

using platform::Answer;

// The Tab key's focus cycle; any other control beeps.
constexpr int kFocusCycle[] = {
    panel_id::kStation,   panel_id::kType,      panel_id::kBaudrate,    panel_id::kDataBit,
    panel_id::kParity,    panel_id::kStopBit,   panel_id::kMonitor4x32, panel_id::kMonitor16x20,
    panel_id::kRs232Side, panel_id::kRs422Side, panel_id::kFrameList,
};

// The keys a desktop program has for the file commands, shown in the menu.
struct FileKey {
    // Looks up the action in the built menu; InstallMenu skips an entry whose command has no
    // action there.
    int command;
    QKeySequence keys;
};
const FileKey kFileKeys[] = {
    {cmd::kNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
    {cmd::kOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
    {cmd::kSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
    {cmd::kSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
};

// The one local frame file of a drag, empty when it carries anything else.
QString DroppedFrameFile(const QMimeData* data) {
    // A drag of two frame files is refused as a whole, since only one document can be open.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    // Compares the text after the last dot without regard to case: "A.FRM" and "a.b.frm" pass,
    // "a.frm.bak" does not. Whether the file exists is left to OpenNamed.
    return QFileInfo(path).suffix().compare("frm", Qt::CaseInsensitive) == 0 ? path : QString();
}

}  // namespace

MainWindow::MainWindow(AppState& state, qt::GuiShell& gui)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      gui_(gui) {
    // The window is the panel's parent, so Qt deletes the panel with it, and the handler's
    // captured pointer lasts as long as the panel needs it.
    panel_ = new qt::TemplateForm("FrEditor", this);
    panel_->SetCommandHandler([this](int id, int code) { OnCommand(id, code); });
    setCentralWidget(panel_);
    setWindowTitle(QString::fromUtf8(kCaptionBase));
    InstallMenu();
    setAcceptDrops(true);
    // Fixed size: the template's size plus the menu bar; no sizing border.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Set before commands can run, because the connection commands take their dialogs' parent and
    // message owner from this handle.
    state_.mainWindow = Ref();
    // The hook captures this window but lives in the shared state, so it has to be cleared before
    // the window is gone; the destructor does that.
    state_.setStatusLine = [this](std::string_view text) {
        panel_->SetItemText(panel_id::kStatusLine, text);
    };
    // The link notes a hung-up line with its no-answer notice, inside the
    // exchange; the connection ends when the message arrives, after it.
    noAnswerBefore_ = state_.link.onNoAnswer;
    state_.link.onNoAnswer = [this](platform::WindowRef owner) {
        if (noAnswerBefore_)
            noAnswerBefore_(owner);
        // Posts only when the line is lost during a connection; a missing answer on a line that
        // still works ends nothing.
        if (state_.link.lineLost && state_.connected)
            gui_.PostUserMessage(Ref(), kUmLineLost);
    };
    // Posted instead of called, so the loading, which can show messages, happens outside the
    // constructor.
    gui_.PostUserMessage(Ref(), kUmDeferredInit);
}

// Covers a window destroyed without a close event; after a normal close EndSequence returns at
// once.
MainWindow::~MainWindow() {
    EndSequence();
    // The hooks are withdrawn only while the state still names this window, so those of another
    // window that took its place stay. The earlier no-answer handler is put back.
    if (state_.mainWindow == Ref()) {
        state_.mainWindow = nullptr;
        state_.setStatusLine = nullptr;
        state_.link.onNoAnswer = noAnswerBefore_;
    }
}

void MainWindow::OnUserMessage(int message) {
    switch (message) {
        case kUmDeferredInit:
            // A repeated message must not load the document again over the user's edits.
            if (!initialised_)
                DeferredInit();
            break;
        case kUmReadComplete:
            state_.shell.Message(Ref(), "Disconnected Fomr PLC.", std::string("USB Disconnect"),
                                 platform::Icon::Information);
            SetOnlineMenuState(state_, false);
            break;
        case kUmLineLost:
            LineLostCommand(state_);
            break;
        default:
            break;
    }
}

// The order matters: the history names a document, a start document replaces that name, the path
// is normalised, and only then is the file read. The lists are filled before the document is shown
// in them.
void MainWindow::DeferredInit() {
    panel_->SetItemText(panel_id::kStatusLine, "");
    state_.monitorSelection = MonitorSelection{0, kChannel232, 1};
    PrepareFileDialog(state_.fileDialog, Ref(), FileKind::Frame,
                      state_.document.documentName.Path());
    InstallKeys();

    // The images are fixed members of the document: nothing to allocate.
    if (!ReadHistoryFile(state_.document))
        state_.document.documentName.Clear();
    // A file named on the command line takes the history's place.
    if (state_.startDocument)
        NameStartDocument(state_.document, *state_.startDocument, state_.shell, Ref());
    // An earlier version kept Qt's forward slashes (and so may a command line).
    if (!state_.document.documentName.IsUntitled())
        state_.document.documentName.SetPath(
            QDir::toNativeSeparators(QString::fromStdString(state_.document.documentName.Path()))
                .toStdString());
    // An untitled document skips the read and starts from defaults. A failed read also gives
    // defaults, and neither case enters the recent files.
    if (state_.document.documentName.IsUntitled() ||
        !ReadFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref())) {
        ResetToDefaults(state_.document);
    } else {
        Remember();
    }
    Revert(state_.document);
    RefreshRecentFiles();
    // The folder last used, across runs: that of the newest recent file.
    if (const std::vector<std::string> recent = ReadRecentFiles(state_.settings);
        !recent.empty() && state_.fileDialog.lastChosen.empty())
        state_.fileDialog.lastChosen = recent.front();

    FillLists(*panel_);
    FillStationList(*panel_);
    panel_->LimitText(panel_id::kInitCommand, kInitCommandEditLimit);

    // Room for every entry the lists can hold, whichever document is shown:
    // a fixed-size window has one size for its font, not one per document.
    panel_->ListReset(panel_id::kType);
    // Puts the entries of both channels and those used after a switch into one list, so the
    // measurement covers the widest of them.
    for (int channel : {kChannel232, kChannel422})
        for (const std::string& entry : LineTypeEntries(channel))
            panel_->ListAdd(panel_id::kType, entry);
    for (const std::string& entry : LineTypeEntriesAfterSwitch232())
        panel_->ListAdd(panel_id::kType, entry);
    // Has to run while the combined entries are still in the list and before ShowDocument sets up
    // the real content.
    panel_->FitToContents();
    ShowDocument(state_.document, *panel_);
    UpdateCaption();
    panel_->Focus(panel_id::kStation);

    ReadConnectSettings(state_);
    ReadNetworkChoice(state_);
    SetOnlineMenuState(state_, false);
    // Set last: until here OnCommand drops what filling the controls may raise, and drops of
    // files, recent entries and the save on close are held back as well.
    initialised_ = true;
}

// Takes the name from the document at the time of the call, so it has to follow each change of
// name that should be seen.
void MainWindow::UpdateCaption() {
    setWindowTitle(QString::fromUtf8(DocumentCaption(state_.document.documentName, kCaptionBase)));
}

// Menu, keys and panel controls share this one range of ids, so a new command must not reuse a
// control's id. The code matters only for the type and frame lists.
void MainWindow::OnCommand(int id, int code) {
    // Before the initialisation there is no document to work on.
    if (!initialised_ && id != cmd::kExit && id != qt::kIdCancel)
        return;

    switch (id) {
        case cmd::kNew:
            New();
            break;
        case cmd::kOpen:
            Open();
            break;
        case cmd::kSave:
            Save();
            break;
        case cmd::kSaveAs:
            SaveAs();
            break;
        case cmd::kCheckFrames:
            CheckFrames();
            break;
        case cmd::kOpenLib:
            OpenLib(state_.shell, state_.fileDialog, Ref(), state_.library);
            break;
        case cmd::kExit:
        case qt::kIdCancel:
            // Goes through closeEvent, so Exit and Cancel ask about unsaved changes just as the
            // window's close button does.
            close();
            break;
        case cmd::kConnect:
            ConnectCommand(state_, gui_);
            break;
        case cmd::kDisconnect:
            DisconnectCommand(state_);
            break;
        case cmd::kPort:
            PortCommand(state_, gui_);
            break;
        case cmd::kRead:
            Read();
            break;
        case cmd::kWrite:
            Write();
            break;
        case cmd::kVerify:
            Verify();
            break;
        case cmd::kOsDownload:
            OsDownload();
            break;
        case cmd::kDiagnosticTest:
            RunLoopbackDialog(gui_, state_.link, state_.choices, this);
            break;
        case cmd::kChangeRunStop:
            RunRunStopDialog(gui_, state_.link, state_.choices, this);
            break;
        case cmd::kOnlineChangeMode:
            RunChangeModeDialog(gui_, state_.link, this);
            break;
        case cmd::kFlashInformation:
            RunSysInfoDialog(gui_, state_.link, this);
            break;
        case cmd::kFlashWrite:
            RunWriteLibDialog(gui_, state_.link, state_.library, this);
            break;
        case cmd::kMonitor:
            Monitor();
            break;
        case cmd::kAbout:
            About();
            break;
        case cmd::kDeleteKey:
            DeleteFrame();
            break;
        case cmd::kEnterKey:
            // Enter opens the editor only from the frame list; with the focus elsewhere the key
            // does nothing here.
            if (panel_->HasFocus(panel_id::kFrameList))
                EditFrame();
            break;
        case cmd::kTabKey:
            FocusCycle();
            break;
        case panel_id::kRs232Side:
            // The choices are handed to the online dialogs, so the side picked on the panel
            // becomes the channel they start from.
            state_.choices.currentChannel = kChannel232;
            SelectRs232Side(state_.document, *panel_);
            break;
        case panel_id::kRs422Side:
            state_.choices.currentChannel = kChannel422;
            SelectRs422Side(state_.document, *panel_);
            break;
        case panel_id::kType:
            if (code == qt::kSelChange)
                TypeSelectionChanged(state_.document, *panel_);
            break;
        case panel_id::kFrameList:
            // Moving the selection refreshes the frame's details, while a double click opens the
            // editor; other notifications are ignored.
            if (code == qt::kSelChange) {
                ShowFrameInfo(state_.document, *panel_,
                              panel_->ListSelection(panel_id::kFrameList));
            } else if (code == qt::kDblClick) {
                EditFrame();
            }
            break;
        default:
            break;
    }
}

// True means the caller may drop the current document: it was unmodified, the user answered No, or
// it was saved. Cancel in either dialog and a failed write give false, and the callers then stop.
bool MainWindow::SaveBeforeDiscard(Purpose purpose) {
    // Has to precede the test below, which looks at the document and would miss edits still in the
    // controls.
    StorePanel(state_.document, *panel_, state_.shell, Ref());
    if (!IsModified(state_.document))
        return true;

    const Answer answer = state_.shell.Message(
        Ref(), "Save current file before closing?", std::string("Computer Link"),
        platform::Icon::Question, platform::Buttons::YesNoCancel);
    if (answer == Answer::Cancel)
        return false;
    if (answer == Answer::No)
        return true;

    bool nameChosen = false;
    // Only an untitled document needs a name; one that has a path is written there without a
    // dialog.
    if (state_.document.documentName.IsUntitled()) {
        PrepareFileDialog(state_.fileDialog, Ref(), FileKind::Frame,
                          state_.document.documentName.Path());
        if (!AskSaveFileName(state_.shell, state_.fileDialog, Ref(), state_.document.documentName))
            return false;
        nameChosen = true;
    }
    if (purpose == Purpose::Close)
        StorePanel(state_.document, *panel_, state_.shell, Ref());
    if (!WriteFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref())) {
        // For New, a name picked just now is taken back when the write fails, so the document is
        // untitled again and the next attempt asks anew. Open and Close keep the chosen name.
        if (purpose == Purpose::New && nameChosen)
            state_.document.documentName.Clear();
        return false;
    }
    Remember();
    return true;
}

void MainWindow::New() {
    if (!SaveBeforeDiscard(Purpose::New))
        return;
    // The name goes first, so the caption computed below shows an untitled document and a later
    // Save asks for a name.
    state_.document.documentName.Clear();
    ResetToDefaults(state_.document);
    Revert(state_.document);
    UpdateCaption();
    ShowDocument(state_.document, *panel_);
}

// The save question comes before the file dialog, so Cancel there ends the command with the
// document untouched. After the file dialog the last three steps run in each case, even when it
// was cancelled.
void MainWindow::Open() {
    if (!SaveBeforeDiscard(Purpose::Open))
        return;
    PrepareFileDialog(state_.fileDialog, Ref(), FileKind::Frame,
                      state_.document.documentName.Path());
    if (AskOpenFileName(state_.shell, state_.fileDialog, Ref(), state_.document.documentName)) {
        if (PathExists(state_.document.documentName.Path())) {
            // A file that cannot be read leaves defaults under the chosen name and is not added to
            // the recent files.
            if (!ReadFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref()))
                ResetToDefaults(state_.document);
            else
                Remember();
        } else {
            // A name the user agreed to create: a new document under it.
            ResetToDefaults(state_.document);
        }
    }
    Revert(state_.document);
    UpdateCaption();
    ShowDocument(state_.document, *panel_);
}

void MainWindow::Save() {
    PrepareFileDialog(state_.fileDialog, Ref(), FileKind::Frame,
                      state_.document.documentName.Path());
    // The dialog appears only for an untitled document. Cancelling it returns before the panel is
    // stored or anything is written.
    if (state_.document.documentName.IsUntitled() &&
        !AskSaveFileName(state_.shell, state_.fileDialog, Ref(), state_.document.documentName))
        return;
    StorePanel(state_.document, *panel_, state_.shell, Ref());
    // Caption and recent files follow a successful write only, so the list does not gain a name
    // under which nothing was saved.
    if (WriteFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref())) {
        UpdateCaption();
        Remember();
    }
}

void MainWindow::SaveAs() {
    PrepareFileDialog(state_.fileDialog, Ref(), FileKind::Frame,
                      state_.document.documentName.Path());
    // Asks even when the document has a name. The dialog writes the chosen path into the
    // document's name, which is where WriteFrameFile then saves.
    if (!AskSaveFileName(state_.shell, state_.fileDialog, Ref(), state_.document.documentName))
        return;
    StorePanel(state_.document, *panel_, state_.shell, Ref());
    if (WriteFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref())) {
        UpdateCaption();
        Remember();
    }
}

// Shared by the recent entries and dropped files. Existence is checked before the save question,
// so a dead entry is removed without disturbing the open document.
void MainWindow::OpenNamed(const std::string& path) {
    if (!initialised_)
        return;
    if (!PathExists(path)) {
        state_.shell.Message(Ref(), path + "\nThis file no longer exists.", std::string("Open"),
                             platform::Icon::Warning);
        RemoveRecentFile(state_.settings, path);
        RefreshRecentFiles();
        return;
    }
    if (!SaveBeforeDiscard(Purpose::Open))
        return;
    // Must come after the save question: set earlier, the new path would make SaveBeforeDiscard
    // write the old document over the file about to be opened.
    state_.document.documentName.SetPath(path);
    if (ReadFrameFile(state_.document, state_.connect.portIndex, state_.shell, Ref()))
        Remember();
    else
        ResetToDefaults(state_.document);
    Revert(state_.document);
    UpdateCaption();
    ShowDocument(state_.document, *panel_);
}

// Called after a successful read or write, with the name already final, since the path is taken
// from the document.
void MainWindow::Remember() {
    AddRecentFile(state_.settings, state_.document.documentName.Path());
    RefreshRecentFiles();
}

void MainWindow::RefreshRecentFiles() {
    // The menu is missing when InstallMenu found no Exit action inside a menu; the stored list is
    // still kept up to date by the callers.
    if (!recentMenu_)
        return;
    recentMenu_->clear();
    const std::vector<std::string> files = ReadRecentFiles(state_.settings);
    int n = 0;
    for (const std::string& file : files) {
        ++n;
        QString text = QString::fromUtf8(file);
        // A single ampersand would mark a shortcut letter in the menu and vanish: "R&D.frm" has to
        // be passed as "R&&D.frm" to appear unchanged.
        text.replace(u'&', QStringLiteral("&&"));
        // The number is filled in first and the path last, so a "%1" or "%2" inside a file name is
        // not taken for a placeholder. The first entry reads "&1 " and the path.
        QAction* a = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(n).arg(text));
        // The path is captured by value because the local list is gone by the time the entry is
        // chosen.
        connect(a, &QAction::triggered, this, [this, file] { OpenNamed(file); });
    }
    recentMenu_->setEnabled(!files.empty());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Without acceptance here Qt delivers no drop, so other kinds of data and drags before the
    // initialisation are turned away at the edge.
    if (initialised_ && !DroppedFrameFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = DroppedFrameFile(event->mimeData());
    if (path.isEmpty())
        return;
    // Accepted before opening, because OpenNamed can wait on questions to the user while the event
    // is still being handled.
    event->acceptProposedAction();
    OpenNamed(QDir::toNativeSeparators(path).toStdString());
}

// The dialog works on the document, so the panel is stored beforehand and shown again through the
// callback once the dialog reports new data.
void MainWindow::Read() {
    StorePanel(state_.document, *panel_, state_.shell, Ref());
    RunReadDialog(gui_, state_.link, state_.document, state_.choices, this,
                  [this] { ShowDocument(state_.document, *panel_); });
}

void MainWindow::Write() {
    // The baud rate is taken from the list as selected now, and the version slot goes back to -1
    // so that a value from an earlier write does not carry over.
    state_.choices.requestedBaudCode = BaudCodeOfEntry(panel_->ListSelection(panel_id::kBaudrate));
    state_.choices.writeVersionSlot = -1;
    // A panel that cannot be stored stops the command, so the module is not sent a document that
    // differs from what is on screen.
    if (!StorePanel(state_.document, *panel_, state_.shell, Ref()))
        return;
    RunWriteDialog(gui_, state_.link, state_.document, state_.choices, this);
}

// The comparison is velk-frame verify's, so the editor and the command line
// name a difference alike.
void MainWindow::Verify() {
    // As in Write, a refused panel ends the command; the comparison would otherwise use values
    // other than those displayed.
    if (!StorePanel(state_.document, *panel_, state_.shell, Ref()))
        return;
    RunVerifyDialog(gui_, state_.link, state_.document, state_.choices, this,
                    [](const VerifyImages& images) { return DiffWithModule(images); });
}

void MainWindow::OsDownload() {
    // The result is not tested here, so the dialog opens even when the panel could not be stored.
    StorePanel(state_.document, *panel_, state_.shell, Ref());
    RunOsDownloadDialog(gui_, state_.link, state_.document, state_.choices, state_.fileDialog,
                        this);
}

void MainWindow::Monitor() {
    // A gate result of 0 ends the command. The selection is read only after the gate has closed,
    // so changes made there count.
    if (RunMonitorGate(gui_, state_, this) == 0)
        return;
    const MonitorSelection& sel = state_.monitorSelection;
    // Reconnect: the connect sequence again, on the port and CPU of the connection.
    RunFrameMonitor(gui_, state_.link, state_.fileDialog, this, sel.slot & 0xFF, sel.channel,
                    state_.connect.useUsb, &state_.document.document.working, [this] {
                        return static_cast<bool>(
                            ReconnectSequence(state_.link, Ref(), state_.connect.cpuMode).outcome);
                    });
}

void MainWindow::CheckFrames() {
    // The changed frame's line is renewed in each case, but the details only if that frame is
    // selected; otherwise they would describe a frame other than the highlighted one.
    RunCheckFramesDialog(gui_, state_.document, this, [this](int frame) {
        RefreshFrameLine(state_.document, *panel_, frame);
        if (panel_->ListSelection(panel_id::kFrameList) == frame)
            ShowFrameInfo(state_.document, *panel_, frame);
    });
}

void MainWindow::About() {
    RunAboutBox(gui_, this);
}

void MainWindow::EditFrame() {
    int index = panel_->ListSelection(panel_id::kFrameList);
    // With no selection the index is -1, and the editor opens on frame 0 so that a valid index
    // reaches it and the refresh after it.
    if (index < 0)
        index = 0;
    RunSegmentEditor(gui_, state_.document, this, index);
    RefreshFrameLine(state_.document, *panel_, index);
}

void MainWindow::DeleteFrame() {
    // The Delete key arrives whichever control has the focus; without this test, pressing it in an
    // edit field could clear a frame.
    if (!panel_->HasFocus(panel_id::kFrameList))
        return;
    const int index = panel_->ListSelection(panel_id::kFrameList);
    // Unlike EditFrame there is no fallback to frame 0, since that would erase a frame nobody
    // picked.
    if (index < 0)
        return;
    ClearFrame(state_.document, index);
    RefreshFrameLine(state_.document, *panel_, index);
}

void MainWindow::FocusCycle() {
    constexpr int n = static_cast<int>(std::size(kFocusCycle));
    for (int i = 0; i < n; ++i) {
        if (panel_->HasFocus(kFocusCycle[i])) {
            // The remainder closes the circle: from the frame list at index 10 of 11 entries, (10
            // + 1) % 11 is 0, the station.
            panel_->Focus(kFocusCycle[(i + 1) % n]);
            return;
        }
    }
    state_.shell.Beep();
}

void MainWindow::InstallMenu() {
    setMenuBar(qt::BuildMenuBar(res::FrEditorMenu(), this,
                                [this](int command, int code) { OnCommand(command, code); }));
    for (const FileKey& k : kFileKeys) {
        // The shortcuts belong to the menu actions, so a key and its menu entry take the same way
        // into OnCommand.
        if (QAction* a = qt::FindCommandAction(menuBar(), k.command)) {
            a->setShortcut(k.keys);
            a->setShortcutContext(Qt::WindowShortcut);
        }
    }
    // Recent Files, before Exit: its entries open as Open does.
    if (QAction* exit = qt::FindCommandAction(menuBar(), cmd::kExit)) {
        if (auto* file = qobject_cast<QMenu*>(exit->parent())) {
            const QList<QAction*> items = file->actions();
            const qsizetype at = items.indexOf(exit);
            // Goes in front of the separator above Exit, if there is one, so that Exit stays set
            // apart. Testing at > 0 first keeps items[at - 1] within the list when Exit is the
            // first entry or not found.
            QAction* before = at > 0 && items[at - 1]->isSeparator() ? items[at - 1] : exit;
            recentMenu_ = new QMenu(QStringLiteral("&Recent Files"), file);
            file->insertMenu(before, recentMenu_);
            // Disabled while empty; RefreshRecentFiles enables it once there are entries.
            recentMenu_->setEnabled(false);
        }
    }
    setWindowIcon(qt::AppIcon());
}

// No key is translated before the initialisation has loaded the table.
void MainWindow::InstallKeys() {
    // The flag keeps a second call from installing the accelerators again on the same window.
    if (keysInstalled_)
        return;
    keysInstalled_ = true;
    qt::InstallAccelerators(this, res::FrEditorAcc(),
                            [this](int command, int code) { OnCommand(command, code); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open after Cancel or a failed save. Before the
    // initialisation there is nothing to save, so the window closes without a question.
    if (initialised_ && !SaveBeforeDiscard(Purpose::Close)) {
        event->ignore();
        return;
    }
    // The settings are read late in DeferredInit; written before that, the starting values would
    // replace the stored ones.
    if (initialised_)
        WriteConnectSettings(state_);
    event->accept();
    // Follows the save question, which may have given the document its name, so the history is
    // written with the final one.
    EndSequence();
}

void MainWindow::EndSequence() {
    // Both the close event and the destructor come here, and the flag lets the history be written
    // once. Without a finished initialisation it is left alone, since it may not have been read
    // yet.
    if (ended_ || !initialised_)
        return;
    ended_ = true;
    WriteHistoryFile(state_.document);
}

}  // namespace velk
