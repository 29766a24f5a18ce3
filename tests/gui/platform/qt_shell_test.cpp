/*
 * Exercises the Qt implementation of the platform layer: message boxes, progress windows, posted
 * messages, tracing, file dialogs and stored settings, and finally the folders and font the suite
 * itself runs with. Calls that open a modal window block until it closes, so a test first arms
 * WhenModal, whose handler then runs inside the nested event loop, inspects the window and closes
 * it. Posted messages and deferred deletions need the event loop, so tests pump it explicitly and
 * check the state before and after. The message handler, logging rules and settings folder belong
 * to the whole process, and the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"
#include "support/core/temp_dir.h"
#include "support/gui/suite_settings.h"

namespace velk::qt {
namespace {

// Runs f on the first modal widget of type W once the event loop shows it.
template <class W>
void WhenModal(std::function<void(W*)> f) {
    // The timer polls every millisecond and lives on the heap, as it must go on after this
    // function returns. It serves one window only, so each modal call needs its own WhenModal
    // beforehand. Whatever f captures by reference must still exist when the window appears.
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before f runs, because f may process events itself and a running timer would
            // then call it a second time. The timer is inside its own signal here, so it is
            // deleted later and not at once.
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

// One row of the table: the buttons asked for, the Qt buttons that must appear, and one way of
// answering with its expected result. The press field holds values of two different enums as an
// int, and isKey decides which one it is cast back to.
struct BoxCase {
    platform::Buttons buttons;
    QMessageBox::StandardButtons shown;
    int press;  // a Qt::Key or a StandardButton to click
    bool isKey;
    platform::Answer expected;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTheButtonsAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    QtShell shell;
    QWidget owner;
    QMessageBox::StandardButtons seen;
    QWidget* parent = nullptr;
    // Buttons and parent are copied out while the box is open and compared after Message has
    // returned, when the box can no longer be relied on.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        seen = box->standardButtons();
        parent = box->parentWidget();
        if (c.isKey)
            QTest::keyClick(box, Qt::Key(c.press));
        else
            box->button(QMessageBox::StandardButton(c.press))->click();
    });
    EXPECT_EQ(shell.Message(&owner, "Text", "Caption", platform::Icon::Question, c.buttons),
              c.expected);
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(parent, &owner);
}

// The key rows check which button Return and Escape stand for. Return gives Ok or Yes, Escape
// gives Cancel where there is one, and a box with Ok alone answers Ok even to Escape.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MessageBoxTest,
    ::testing::Values(BoxCase{platform::Buttons::Ok, QMessageBox::Ok, QMessageBox::Ok, false,
                              platform::Answer::Ok},
                      BoxCase{platform::Buttons::Ok, QMessageBox::Ok, Qt::Key_Escape, true,
                              platform::Answer::Ok},
                      BoxCase{platform::Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel, false, platform::Answer::Cancel},
                      BoxCase{platform::Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel,
                              Qt::Key_Escape, true, platform::Answer::Cancel},
                      BoxCase{platform::Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel,
                              Qt::Key_Return, true, platform::Answer::Ok},
                      BoxCase{platform::Buttons::YesNo, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No, false, platform::Answer::No},
                      BoxCase{platform::Buttons::YesNo, QMessageBox::Yes | QMessageBox::No,
                              Qt::Key_Return, true, platform::Answer::Yes},
                      BoxCase{platform::Buttons::YesNoCancel,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::No, false, platform::Answer::No},
                      BoxCase{platform::Buttons::YesNoCancel,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              Qt::Key_Escape, true, platform::Answer::Cancel}));

TEST(QtShellTest, MessageTextCaptionAndIcon) {
    QtShell shell;
    struct Seen {
        QString text, title;
        QMessageBox::Icon icon;
    };
    std::vector<Seen> seen;
    // Arms the handler for a single box, so it is called again before each Message. The handler
    // clicks Ok, which also requires a call without a buttons argument to offer that button.
    auto answer = [&] {
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            seen.push_back({box->text(), box->windowTitle(), box->icon()});
            box->button(QMessageBox::Ok)->click();
        });
    };
    answer();
    shell.Message(nullptr, "Disconnected Fomr PLC.", "USB Disconnect", platform::Icon::Information);
    answer();
    shell.Message(nullptr, "<b>No Reponse</b>", std::nullopt, platform::Icon::Error);
    answer();
    shell.Message(nullptr, "Careful", std::nullopt, platform::Icon::Warning);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Disconnected Fomr PLC.");
    EXPECT_EQ(seen[0].title, "USB Disconnect");
    EXPECT_EQ(seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(seen[1].title, "Error") << "the system's default caption";
    EXPECT_EQ(seen[1].text, "<b>No Reponse</b>");
    EXPECT_EQ(seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(seen[2].icon, QMessageBox::Warning);
}

// Searches all descendants of the owner and returns the first dialog with this object name, or
// null if there is none. It finds the window only if OpenProgress made it a child of the owner.
TemplateDialog* FindProgress(QWidget& owner) {
    for (auto* d : owner.findChildren<TemplateDialog*>())
        if (d->objectName() == "WorkingState")
            return d;
    return nullptr;
}

TEST(QtShellProgressTest, CancelSetsTheFlagAndDestroysTheWindowEscDoesNot) {
    QtShell shell;
    QWidget owner;
    int cancel = 0;
    auto progress = shell.OpenProgress(&owner, &cancel);
    QPointer<TemplateDialog> d = FindProgress(owner);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "Send");
    // The template's 161 by 92 dialog units are converted with the template's own font, so the
    // expected pixel size follows the font in use.
    EXPECT_EQ(d->size(), DialogUnitsToPixels(TemplateFont(d->Template()), 161, 92));

    progress->SetTitle("Sending");
    progress->SetItemText(progress_id::kStatus, "Sending Data......");
    progress->SetItemText(progress_id::kRate, "50");
    EXPECT_EQ(d->windowTitle(), "Sending");
    EXPECT_EQ(d->GetItemText(progress_id::kStatus), "Sending Data......");
    EXPECT_EQ(d->ItemAs<QLabel>(progress_id::kRate)->text(), "50");

    // Either of these would normally hide a dialog. Here the window must stay visible and the flag
    // must stay 0, so that only the button can cancel.
    QTest::keyClick(d.data(), Qt::Key_Escape);
    d->close();
    shell.PumpMessages();
    EXPECT_TRUE(progress->IsOpen());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(cancel, 0);

    // The click must set the flag and close the handle at once, without waiting for the event
    // loop.
    QTest::mouseClick(d->Item(803), Qt::LeftButton);
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(progress->IsOpen());
    // The window may be gone already or merely hidden with its deletion pending, and both are
    // accepted at this point.
    EXPECT_TRUE(!d || !d->isVisible());
    progress->SetItemText(progress_id::kRate, "60");  // the engine may still write: harmless
    // Deferred deletions are not carried out by ordinary event processing at this loop level, so
    // they are sent by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(d) << "the window is destroyed";
    // Destroying and then releasing a handle whose window is already gone must do no harm.
    progress->Destroy();
    progress.reset();
}

TEST(QtShellProgressTest, EngineDestroysTheWindow) {
    QtShell shell;
    // Held by pointer so that the owner can be destroyed in the middle of the test.
    auto owner = std::make_unique<QWidget>();
    int cancel = 0;
    auto progress = shell.OpenProgress(owner.get(), &cancel);
    QPointer<TemplateDialog> d = FindProgress(*owner);
    ASSERT_TRUE(d);
    progress->Destroy();
    EXPECT_FALSE(progress->IsOpen());
    // Unlike after a click on the button, no event is processed here: Destroy must delete the
    // window before it returns. The flag stays 0, since closing from the program's side does not
    // count as a cancel.
    EXPECT_FALSE(d);
    EXPECT_EQ(cancel, 0);

    // The owner going first takes the window with it; the handle stays safe.
    auto second = shell.OpenProgress(owner.get(), &cancel);
    owner.reset();
    EXPECT_FALSE(second->IsOpen());
    second->SetItemText(progress_id::kRate, "1");
    second.reset();
}

// Records the numbers it receives in order of arrival. It is a QWidget so that it can be posted
// to, and a UserMessageTarget so that the message can be handed to it.
class Target : public QWidget, public UserMessageTarget {
  public:
    void OnUserMessage(int message) override { messages.push_back(message); }
    std::vector<int> messages;
};

TEST(QtShellTest, PostedUserMessagesArriveLaterFromTheEventLoop) {
    QtShell shell;
    Target target;
    shell.PostUserMessage(&target, 1324);
    shell.PostUserMessage(&target, 1174);
    EXPECT_TRUE(target.messages.empty()) << "never inside the call";
    // Two different numbers are both delivered, in the order they were posted.
    shell.PumpMessages();
    EXPECT_EQ(target.messages, (std::vector<int>{1324, 1174}));

    // A window that goes before the message is handled does not get it.
    auto gone = std::make_unique<Target>();
    shell.PostUserMessage(gone.get(), 1324);
    // There is nothing left to compare afterwards; the point is that pumping gets through without
    // calling into the destroyed widget.
    gone.reset();
    shell.PumpMessages();

    QWidget plain;  // not a target: nothing happens
    shell.PostUserMessage(&plain, 1324);
    shell.PumpMessages();
    // Still the two from the start, so neither of the later posts ended up at this target.
    EXPECT_EQ(target.messages.size(), 2u);
}

// A notice posted while a box or a progress window is open (a line lost in
// the middle of a transfer or a question) arrives after them, once.
TEST(QtShellTest, PostedUserMessagesWaitForOpenBoxesAndProgressWindows) {
    QtShell shell;
    Target target;
    std::vector<int> seenInBox;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        // The same number is posted twice while the question is open. Processing events gives it
        // every chance to arrive, and the copy taken right after shows that it did not.
        shell.PostUserMessage(&target, 1325);
        shell.PostUserMessage(&target, 1325);
        QApplication::processEvents();
        seenInBox = target.messages;
        EXPECT_TRUE(shell.Busy());
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(shell.Message(&target, "Start the loopback test?", "Loopback",
                            platform::Icon::Question, platform::Buttons::YesNo),
              platform::Answer::Yes);
    EXPECT_TRUE(seenInBox.empty()) << "not on top of the question";
    EXPECT_TRUE(target.messages.empty()) << "never inside the call";
    EXPECT_FALSE(shell.Busy());
    // Closing the box does not deliver anything by itself; the next pump does. The two equal posts
    // have become one message by then.
    shell.PumpMessages();
    EXPECT_EQ(target.messages, (std::vector<int>{1325})) << "once";

    // A transfer: the progress window, then its own failure box inside it.
    target.messages.clear();
    int cancel = 0;
    auto progress = shell.OpenProgress(&target, &cancel);
    // The pump must hold this message back because of the progress window alone, before any box is
    // open.
    shell.PostUserMessage(&target, 1325);
    shell.PumpMessages();
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        QApplication::processEvents();
        seenInBox = target.messages;
        box->button(QMessageBox::Ok)->click();
    });
    // A box opens and closes while the progress window stays up. The end of the box must not
    // release the message, as the window still blocks it.
    shell.Message(&target, "No Reponse", "Communication Error", platform::Icon::Error);
    shell.PumpMessages();
    EXPECT_TRUE(seenInBox.empty());
    EXPECT_TRUE(target.messages.empty()) << "the progress window is still open";
    // Releasing the handle ends the progress window, so the next pump delivers the waiting
    // message.
    progress.reset();
    shell.PumpMessages();
    EXPECT_EQ(target.messages, (std::vector<int>{1325}));
}

// Qt takes a plain function as its message handler, which cannot capture anything, so the
// destination is a global. While it is null, messages are dropped.
std::vector<QString>* gCaptured = nullptr;
void Capture(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    // Other categories are left out, so an unrelated Qt warning during the test cannot upset the
    // count.
    if (gCaptured && ctx.category && QByteArray(ctx.category) == "velk.trace")
        gCaptured->push_back(msg);
}

TEST(QtShellTest, TraceIsSilentUntilItsCategoryIsEnabled) {
    QtShell shell;
    std::vector<QString> captured;
    gCaptured = &captured;
    // The previous handler is kept and put back at the end, and the global is cleared because it
    // points to a local vector.
    QtMessageHandler previous = qInstallMessageHandler(Capture);
    shell.Trace("CUSB::ResetUSBPipe\n");
    EXPECT_TRUE(captured.empty());
    QLoggingCategory::setFilterRules(QStringLiteral("velk.trace=true"));
    shell.Trace("CUSB::ResetUSBPipe\n");
    QLoggingCategory::setFilterRules(QString());
    shell.Trace("after");
    qInstallMessageHandler(previous);
    gCaptured = nullptr;
    // Three traces give one entry: the first comes before the rule is set and the last after it is
    // replaced. The entry also shows that the trailing newline is removed.
    EXPECT_EQ(captured, std::vector<QString>{"CUSB::ResetUSBPipe"});
}

// The caption is often the only place that says what failed.
TEST(QtShellMessageTest, BoxIsWideEnoughForItsWholeCaption) {
    QtShell shell;
    // Stands in for the font of a window title; bold gives the wider, more demanding measure.
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    for (const char* caption : {"Input Error:1th Segment", "Transfer Frame Data", "Error"}) {
        int width = 0;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        // The text is only "OK", so the box cannot get its width from the text and has to get it
        // from the caption.
        shell.Message(nullptr, "OK", std::string(caption), platform::Icon::Error);
        const int need = MessageBoxMinimumWidth(caption);
        // The minimum must exceed the bare width of the caption, as a title bar holds more than
        // its text.
        EXPECT_GT(need, QFontMetrics(title).horizontalAdvance(caption)) << caption;
        EXPECT_GE(width, need) << caption;
    }
}

// The base request for the dialog tests, without a starting folder or further filters; tests add
// what they need.
platform::FileDialogSpec FrameSpec(platform::FileDialogSpec::Mode mode, std::string initial) {
    platform::FileDialogSpec s;
    s.mode = mode;
    s.filterText = "Frame Files (*.FRM)";
    s.pattern = "*.frm";
    s.defaultExtension = "frm";
    s.initialName = std::move(initial);
    return s;
}

TEST(QtShellFileDialogTest, OpenAndSaveAreSetUpAsTheCallersExpect) {
    test::TempDir dir;
    using Mode = platform::FileDialogSpec::Mode;
    auto open = FrameSpec(Mode::Open, dir.File("doc.frm"));
    open.initialFolder = dir.path().string();
    // The pattern is given in both cases because file names can be case-sensitive: "*.frm" becomes
    // "(*.frm *.FRM)", appended to the text the caller supplied.
    EXPECT_EQ(FileDialogFilter(open), "Frame Files (*.FRM) (*.frm *.FRM)");

    QFileDialog o;
    // The dialog is only configured and never shown, so its settings can be read without an event
    // loop.
    ConfigureFileDialog(o, open);
    EXPECT_EQ(o.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(o.fileMode(), QFileDialog::AnyFile) << "a new name may come back";
    EXPECT_EQ(o.nameFilters(), QStringList{"Frame Files (*.FRM) (*.frm *.FRM)"});
    // The type box shows the kind's text alone, as the one entry.
    auto* types = o.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0), "Frame Files (*.FRM)");
    EXPECT_EQ(QDir(o.directory()).canonicalPath(),
              QDir(QString::fromStdString(dir.path().string())).canonicalPath());
    EXPECT_TRUE(o.defaultSuffix().isEmpty()) << "the caller appends the extension";

    // A kind with a second entry (the monitor's CSV): both in the type box,
    // "*.*" matching any name as on Windows.
    platform::FileDialogSpec csv = FrameSpec(Mode::Save, "");
    csv.filterText = "Text File(*.csv)";
    csv.pattern = "*.csv";
    csv.moreFilters.push_back({"All File(*.*)", "*.*"});
    QFileDialog c;
    ConfigureFileDialog(c, csv);
    // The second pattern turns into "*" because "*.*" as a Qt wildcard asks for a dot, and a name
    // such as "README" would not match.
    EXPECT_EQ(c.nameFilters(),
              (QStringList{"Text File(*.csv) (*.csv *.CSV)", "All File(*.*) (*)"}));
    auto* csvTypes = c.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(csvTypes, nullptr);
    ASSERT_EQ(csvTypes->count(), 2);
    EXPECT_EQ(csvTypes->itemText(0), "Text File(*.csv)");
    EXPECT_EQ(csvTypes->itemText(1), "All File(*.*)");

    // The folder is the caller's choice, never the initial name's own.
    QFileDialog p;
    // The request names no folder, so the dialog must open in the home folder although the initial
    // name carries the path /proc.
    ConfigureFileDialog(p, FrameSpec(Mode::Save, "/proc/doc.frm"));
    EXPECT_EQ(QDir(p.directory()).canonicalPath(), QDir::home().canonicalPath());

    QFileDialog s;
    ConfigureFileDialog(s, FrameSpec(Mode::Save, ""));
    EXPECT_EQ(s.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(s.testOption(QFileDialog::DontConfirmOverwrite)) << "the caller asks itself";
    EXPECT_FALSE(o.testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(QtShellFileDialogTest, AskFileNameReturnsTheChosenPathOrNothing) {
    test::TempDir dir;
    QtShell shell;
    const QString wanted = QString::fromStdString(dir.File("new.frm"));
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(wanted);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    // The chosen file does not exist, and open mode must return its path all the same.
    auto name = shell.AskFileName(nullptr, FrameSpec(platform::FileDialogSpec::Mode::Open, ""));
    ASSERT_TRUE(name);
    EXPECT_EQ(QFileInfo(QString::fromStdString(*name)).fileName(), "new.frm");
    // In the system's own separators, as it is shown and stored (C:\\...).
    EXPECT_EQ(*name, QDir::toNativeSeparators(QFileInfo(wanted).absoluteFilePath()).toStdString());
#ifdef _WIN32
    EXPECT_EQ(name->find('/'), std::string::npos) << *name;
#endif
    EXPECT_FALSE(QFileInfo::exists(wanted)) << "nothing is created";

    // Rejecting gives no name at all, even though the request came with "x.frm" as the initial
    // one.
    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(shell.AskFileName(nullptr, FrameSpec(platform::FileDialogSpec::Mode::Save, "x.frm")),
              std::nullopt);
}

TEST(QtSettingsTest, RoundTripsStringValuesInTheConnectInfoGroup) {
    test::TempDir dir;
    // Qt reports paths with forward slashes, and the checks below compare the start of the path as
    // plain text.
    const QString root = QDir::fromNativeSeparators(QString::fromStdString(dir.path().string()));
    test::KeepSettingsIn(root);
    // Puts the suite's settings folder back when the test ends. Locals are destroyed in reverse
    // order, so the settings objects go first, then the folder is switched back, and only then is
    // the temporary directory removed.
    struct Restore {
        ~Restore() { test::KeepSettingsIn(test::SuiteSettingsFolder()); }
    } restore;

    QtSettings settings;
    EXPECT_TRUE(settings.Location().startsWith(root));
    EXPECT_FALSE(settings.GroupExists("VELKFEDIT/ConnectInfo"));
    EXPECT_EQ(settings.Value("VELKFEDIT/ConnectInfo", "Port"), std::nullopt);

    EXPECT_TRUE(settings.SetValue("VELKFEDIT/ConnectInfo", "Port", "15"));
    EXPECT_TRUE(settings.SetValue("VELKFEDIT/ConnectInfo", "Mode", "1"));
    EXPECT_TRUE(settings.GroupExists("VELKFEDIT/ConnectInfo"));
    // The outer group holds no value of its own, yet it counts as existing because a group inside
    // it does.
    EXPECT_TRUE(settings.GroupExists("VELKFEDIT"));
    EXPECT_FALSE(settings.GroupExists("VELKFEDIT/Other"));

    // A second object must see what the first one wrote. The last check repeats this with a value
    // changed after this object was created and had already read the old one.
    QtSettings again;
    EXPECT_EQ(again.Value("VELKFEDIT/ConnectInfo", "Port"), std::optional<std::string>("15"));
    EXPECT_EQ(again.Value("VELKFEDIT/ConnectInfo", "Mode"), std::optional<std::string>("1"));
    EXPECT_EQ(again.Value("VELKFEDIT/ConnectInfo", "Missing"), std::nullopt);

    // Stored under the organisation and application names, as strings.
    QSettings raw(test::SettingsFormat(), QSettings::UserScope, "Korvane", "Oberix");
    EXPECT_TRUE(raw.fileName().startsWith(root + "/Korvane/"));
    EXPECT_EQ(raw.value("VELKFEDIT/ConnectInfo/Port").toString(), "15");

    EXPECT_TRUE(settings.SetValue("VELKFEDIT/ConnectInfo", "Port", "3"));
    EXPECT_EQ(again.Value("VELKFEDIT/ConnectInfo", "Port"), std::optional<std::string>("3"));
}

}  // namespace
}  // namespace velk::qt

namespace velk::qt {
namespace {

// The suite's main keeps tests away from the user's own folders.
TEST(GuiTestMainTest, PerUserFoldersAreTemporary) {
    // The temporary path may lead through a symbolic link, so both its resolved and its plain form
    // are accepted as a prefix.
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    for (auto where : {QStandardPaths::AppDataLocation, QStandardPaths::GenericConfigLocation,
                       QStandardPaths::CacheLocation}) {
        QString path = QStandardPaths::writableLocation(where);
#ifdef _WIN32
        // The known folders stay where they are; Qt's test mode keeps ours apart.
        EXPECT_TRUE(path.contains("/qttest")) << path.toStdString();
#else
        EXPECT_TRUE(path.startsWith(temp) || path.startsWith(QDir::tempPath()))
            << path.toStdString();
#endif
    }
    // The editor's own settings: a file in the suite's folder, never the registry.
    const QString store = QtSettings().Location();
    EXPECT_TRUE(store.startsWith(temp) || store.startsWith(QDir::tempPath()))
        << store.toStdString();
    EXPECT_TRUE(store.startsWith(test::SuiteSettingsFolder())) << store.toStdString();
    QSettings s(test::SettingsFormat(), QSettings::UserScope, "Korvane", "Oberix");
    // A plain QSettings with the same format, scope and names must open the very file that
    // QtSettings reports.
    EXPECT_EQ(s.fileName(), store);
}

#ifdef _WIN32
// Dialog units are measured in the font the editor has on Windows: the
// system's dialog font, a real one (the offscreen platform alone has none and
// draws every character as a box of the font's height).
TEST(GuiTestMainTest, TheFontIsTheSystemsDialogFont) {
    const QFont font = QApplication::font();
    const QFontInfo info(font);
    // QFontInfo describes the font actually found and QFont the one asked for; equal families mean
    // that no substitute was used.
    EXPECT_EQ(info.family(), font.family());
    const QFontMetrics fm(font);
    // Two letters of different width rule out a font that draws each character as the same box,
    // and the next check rules out boxes as wide as they are high.
    EXPECT_LT(fm.horizontalAdvance("i"), fm.horizontalAdvance("W"));
    EXPECT_LT(fm.averageCharWidth(), fm.height());
}
#endif

}  // namespace
}  // namespace velk::qt
