#include "platform/qt/qt_shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <algorithm>
#include <functional>

#include "platform/qt/menu_builder.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk::qt {

namespace {

// Debug output is off unless enabled by a logging rule.
Q_LOGGING_CATEGORY(lcTrace, "velk.trace", QtWarningMsg)

QWidget* AsWidget(platform::WindowRef ref) {
    return static_cast<QWidget*>(ref);
}

// "WorkingState": its Cancel button sets the engine's flag and destroys the
// window; Esc and the close box do nothing.
class ProgressDialog : public TemplateDialog {
  public:
    ProgressDialog(QWidget* owner, int* cancelFlag)
        : TemplateDialog("WorkingState", owner), cancelFlag_(cancelFlag) {
        setModal(false);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    void OnCommand(int id, int code) override {
        if (id != progress_id::kCancel || code != kBnClicked)
            return;
        if (cancelFlag_)
            *cancelFlag_ = 1;
        Dismiss();
        deleteLater();
    }

    void Dismiss() {
        gone_ = true;
        hide();
    }
    bool Gone() const { return gone_; }

  protected:
    void reject() override {}
    void closeEvent(QCloseEvent* e) override { e->ignore(); }

  private:
    int* cancelFlag_;
    bool gone_ = false;
};

class QtProgressWindow : public platform::ProgressWindow {
  public:
    QtProgressWindow(ProgressDialog* d, std::function<void()> closed)
        : dialog_(d), closed_(std::move(closed)) {}
    ~QtProgressWindow() override {
        Destroy();
        if (closed_)
            closed_();
    }

    void SetTitle(std::string_view title) override {
        if (IsOpen())
            dialog_->setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
    }
    // Drawn at once: the engines set a text while a request is on the line,
    // so the window is painted then and not by the dispatch before the next
    // request, which keeps the line waiting.
    void SetItemText(int id, std::string_view text) override {
        if (!IsOpen())
            return;
        dialog_->SetItemText(id, text);
        if (QWidget* item = dialog_->Item(id); item && item->isVisible())
            item->repaint();
    }
    bool IsOpen() const override { return dialog_ && !dialog_->Gone(); }
    void Destroy() override {
        if (dialog_) {
            dialog_->Dismiss();
            delete dialog_.data();
        }
    }

  private:
    QPointer<ProgressDialog> dialog_;
    std::function<void()> closed_;
};

QMessageBox::Icon ToQt(platform::Icon icon) {
    switch (icon) {
        case platform::Icon::None:
            return QMessageBox::NoIcon;
        case platform::Icon::Information:
            return QMessageBox::Information;
        case platform::Icon::Warning:
            return QMessageBox::Warning;
        case platform::Icon::Error:
            return QMessageBox::Critical;
        case platform::Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int MessageBoxMinimumWidth(const QString& caption) {
    // The window manager draws the caption in the title font (often bold),
    // beside the window icon and the close button, inside the frame.
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    const QStyle* style = QApplication::style();
    const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight);
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    return QFontMetrics(title).horizontalAdvance(caption) + 3 * bar + 2 * frame;
}

void QtShell::EnterBusy() {
    ++busy_;
}

void QtShell::LeaveBusy() {
    if (--busy_ > 0 || pending_.empty())
        return;
    // Posted again rather than handled here: the operation that closed its
    // box goes on first, and may ask again before the loop comes round.
    std::vector<Pending> pending;
    pending.swap(pending_);
    for (const Pending& p : pending)
        if (p.window)
            PostUserMessage(qobject_cast<QWidget*>(p.window.data()), p.message);
}

void QtShell::Deliver(QWidget* window, int message) {
    if (busy_ > 0) {
        for (const Pending& p : pending_)
            if (p.window == window && p.message == message)
                return;
        pending_.push_back({window, message});
        return;
    }
    if (auto* target = dynamic_cast<UserMessageTarget*>(window))
        target->OnUserMessage(message);
}

QString CaptionFittingWidth(const QString& caption, const QString& path, int windowWidth) {
    const qsizetype at = path.isEmpty() ? -1 : caption.indexOf(path);
    if (at < 0)
        return caption;
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    const QFontMetrics fm(title);
    const int room = windowWidth - MessageBoxMinimumWidth(QString());
    const QString before = caption.left(at);
    const QString after = caption.mid(at + path.size());
    const int rest = fm.horizontalAdvance(before + after);
    if (fm.horizontalAdvance(caption) <= room)
        return caption;
    // At least the file name, whatever the room.
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    const int pathRoom =
        std::max(room - rest, fm.horizontalAdvance(QStringLiteral("\u2026") + name));
    return before + fm.elidedText(path, Qt::ElideMiddle, pathRoom) + after;
}

namespace {

class PathCaption : public QObject {
  public:
    static constexpr const char* kName = "velk-path-caption";
    PathCaption(QWidget* window, QString caption, QString path)
        : QObject(window), window_(window), caption_(std::move(caption)), path_(std::move(path)) {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
        Apply();
    }
    void Set(QString caption, QString path) {
        caption_ = std::move(caption);
        path_ = std::move(path);
        Apply();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Apply();
        return false;
    }

  private:
    void Apply() {
        window_->setWindowTitle(CaptionFittingWidth(caption_, path_, window_->width()));
    }

    QWidget* window_;
    QString caption_, path_;
};

}  // namespace

void SetPathCaption(QWidget* window, const QString& caption, const QString& path) {
    if (!window)
        return;
    if (QObject* kept = window->findChild<QObject*>(QString::fromLatin1(PathCaption::kName),
                                                    Qt::FindDirectChildrenOnly))
        static_cast<PathCaption*>(kept)->Set(caption, path);
    else
        new PathCaption(window, caption, path);
}

platform::Answer QtShell::Message(platform::WindowRef owner, const platform::MessageSpec& spec) {
    QMessageBox box(ToQt(spec.icon), QString::fromStdString(spec.CaptionOrDefault()),
                    QString::fromStdString(spec.text), QMessageBox::NoButton, AsWidget(owner));
    box.setTextFormat(Qt::PlainText);
    // The caption is often what says what failed: the box is never narrower
    // than it. QMessageBox sets its own fixed size from its layout, so the
    // width goes in as a spacer row.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(box.windowTitle()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    struct Choice {
        QMessageBox::StandardButton button;
        platform::Answer answer;
    };
    std::vector<Choice> choices;
    switch (spec.buttons) {
        case platform::Buttons::Ok:
            choices = {{QMessageBox::Ok, platform::Answer::Ok}};
            break;
        case platform::Buttons::OkCancel:
            choices = {{QMessageBox::Ok, platform::Answer::Ok},
                       {QMessageBox::Cancel, platform::Answer::Cancel}};
            break;
        case platform::Buttons::YesNo:
            choices = {{QMessageBox::Yes, platform::Answer::Yes},
                       {QMessageBox::No, platform::Answer::No}};
            break;
        case platform::Buttons::YesNoCancel:
            choices = {{QMessageBox::Yes, platform::Answer::Yes},
                       {QMessageBox::No, platform::Answer::No},
                       {QMessageBox::Cancel, platform::Answer::Cancel}};
            break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // The first button is the default; Esc means Cancel where there is one,
    // and OK on a box with OK alone.
    box.setDefaultButton(choices.front().button);
    if (spec.buttons == platform::Buttons::Ok)
        box.setEscapeButton(QMessageBox::Ok);
    if (spec.buttons == platform::Buttons::OkCancel ||
        spec.buttons == platform::Buttons::YesNoCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    EnterBusy();
    box.exec();
    LeaveBusy();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices)
        if (clicked && clicked == box.button(c.button))
            return c.answer;
    return spec.buttons == platform::Buttons::YesNo ? platform::Answer::No
                                                    : platform::Answer::Cancel;
}

void QtShell::Trace(std::string_view text) {
    if (!lcTrace().isDebugEnabled())
        return;
    QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
    while (t.endsWith(u'\n') || t.endsWith(u'\r'))
        t.chop(1);
    qCDebug(lcTrace).noquote() << t;
}

void QtShell::Beep() {
    QApplication::beep();
}

namespace {

QString FilterText(const std::string& text, const std::string& patternText) {
    const QString pattern =
        patternText == "*.*" ? QStringLiteral("*") : QString::fromStdString(patternText);
    QStringList patterns{pattern};
    if (pattern.toUpper() != pattern)
        patterns << pattern.toUpper();
    if (pattern.toLower() != pattern)
        patterns << pattern.toLower();
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(text), patterns.join(u' '));
}

}  // namespace

QString FileDialogFilter(const platform::FileDialogSpec& spec) {
    return FilterText(spec.filterText, spec.pattern);
}

QStringList FileDialogFilters(const platform::FileDialogSpec& spec) {
    QStringList filters{FileDialogFilter(spec)};
    for (const auto& f : spec.moreFilters)
        filters << FilterText(f.text, f.pattern);
    return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, const platform::FileDialogSpec& spec) {
    const bool open = spec.mode == platform::FileDialogSpec::Mode::Open;
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
    // The type box shows the kind's own text; the patterns stay behind it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(FileDialogFilters(spec));
    // The caller chose the folder; the initial name's own folder may be one
    // the dialog must not list (/proc).
    dialog.setDirectory(spec.initialFolder.empty() ? QDir::homePath()
                                                   : QFile::decodeName(spec.initialFolder.c_str()));
    if (!spec.initialName.empty())
        dialog.selectFile(QFileInfo(QFile::decodeName(spec.initialName.c_str())).fileName());
}

std::optional<std::string> QtShell::AskFileName(platform::WindowRef owner,
                                                const platform::FileDialogSpec& spec) {
    QFileDialog dialog(AsWidget(owner));
    ConfigureFileDialog(dialog, spec);
    EnterBusy();
    const int result = dialog.exec();
    LeaveBusy();
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return std::nullopt;
    // Qt's forward slashes would be shown and stored as they are.
    return QFile::encodeName(QDir::toNativeSeparators(files.front())).toStdString();
}

void QtShell::PumpMessages() {
    QCoreApplication::processEvents();
}

std::unique_ptr<platform::ProgressWindow> QtShell::OpenProgress(platform::WindowRef owner,
                                                                int* cancelFlag) {
    auto* dialog = new ProgressDialog(AsWidget(owner), cancelFlag);
    dialog->ShowModeless();
    // The engine holds the window for the whole transfer, its messages
    // included: open to closed is busy.
    EnterBusy();
    return std::make_unique<QtProgressWindow>(dialog, [this] { LeaveBusy(); });
}

void QtShell::EnableMenuCommand(platform::WindowRef window, int command, bool enabled) {
    if (QWidget* w = AsWidget(window))
        EnableWindowMenuCommand(w, command, enabled);
}

void QtShell::PostUserMessage(platform::WindowRef window, int message) {
    QWidget* w = AsWidget(window);
    if (!dynamic_cast<UserMessageTarget*>(w))
        return;
    // Queued with the window as context: dropped if the window goes first.
    // It arrives once no box or progress window of ours is open, so a notice
    // never lands on top of the operation's own messages and questions.
    QMetaObject::invokeMethod(
        w, [this, w, message] { Deliver(w, message); }, Qt::QueuedConnection);
}

int QtShell::RunModal(TemplateDialog& dialog) {
    dialog.BeginModal();
    dialog.Initialise();
    // A dialog may end in its initialisation; it is then never shown.
    if (dialog.HasEnded())
        return dialog.EndResult();
    int r = dialog.exec();
    return dialog.HasEnded() ? dialog.EndResult() : r;
}

}  // namespace velk::qt
