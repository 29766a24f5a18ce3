#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/qt/gui_shell.h"

class QFileDialog;
class QWidget;

namespace velk::qt {

// The GuiShell of the running application.
class QtShell : public GuiShell {
  public:
    platform::Answer Message(platform::WindowRef owner, const platform::MessageSpec& spec) override;
    // Logging category "velk.trace": silent unless QT_LOGGING_RULES="velk.trace=true".
    void Trace(std::string_view text) override;
    void Beep() override;
    std::optional<std::string> AskFileName(platform::WindowRef owner,
                                           const platform::FileDialogSpec& spec) override;
    void PumpMessages() override;
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override;
    void EnableMenuCommand(platform::WindowRef window, int command, bool enabled) override;
    void PostUserMessage(platform::WindowRef window, int message) override;
    int RunModal(TemplateDialog& dialog) override;

    using Shell::Message;

    // A message box, file dialog or progress window of ours is open: an
    // operation is under way or asking. Posted user messages wait for it.
    bool Busy() const { return busy_ > 0; }

  private:
    struct Pending {
        QPointer<QObject> window;
        int message;
    };
    void Deliver(QWidget* window, int message);
    void EnterBusy();
    void LeaveBusy();

    int busy_ = 0;
    std::vector<Pending> pending_;
};

// Width a message box needs to show its whole caption in the title bar.
int MessageBoxMinimumWidth(const QString& caption);

// The caption with the path in it shortened in its middle ("…") until it
// fits a title bar of a window that wide, so the file name stays in view.
QString CaptionFittingWidth(const QString& caption, const QString& path, int windowWidth);
// Sets the window's caption so, and again whenever the window's width changes.
void SetPathCaption(QWidget* window, const QString& caption, const QString& path);

// The name filter of a file dialog: "TEXT (PATTERNS)". The pattern is given
// in lower and upper case, since file names on this side match case.
QString FileDialogFilter(const platform::FileDialogSpec& spec);
// Every filter of the dialog, the kind's first; "*.*" is any file, as it is
// on Windows.
QStringList FileDialogFilters(const platform::FileDialogSpec& spec);

// Sets up a file dialog as AskFileName runs it: Open accepts any name (the
// caller offers to create one that does not exist), Save does not confirm an
// overwrite (the caller asks itself), the described filters, opened in the initial
// folder (the home when none) with the initial name's file name selected.
void ConfigureFileDialog(QFileDialog& dialog, const platform::FileDialogSpec& spec);

}  // namespace velk::qt
