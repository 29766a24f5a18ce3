// The editor's entry: the application, the process-wide state, the main
// window and the event loop.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/app_setup.h"
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/display_wait.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "platform/xdg_folders.h"
#include "port/port_factory.h"

namespace {

// --help, --version and a wrong command line end here, before Qt and without
// a display; -1 goes on to the editor.
int AnswerCommandLine(const velk::EditorCommandLine& cl) {
    using Action = velk::EditorCommandLine::Action;
    if (cl.action == Action::Run)
        return -1;
#ifdef _WIN32
    // A window program has no console: write to the one it was started from,
    // unless its output is redirected.
    if (!GetStdHandle(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
    if (cl.action == Action::Fail) {
        std::fprintf(stderr, "velk-frame-editor: %s (--help shows the usage)\n", cl.error.c_str());
        return 2;
    }
    const std::string text =
        cl.action == Action::Help ? velk::EditorHelpText() : velk::EditorVersionText();
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const velk::EditorCommandLine commandLine =
        velk::ParseEditorCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    if (int status = AnswerCommandLine(commandLine); status >= 0)
        return status;
    // Before Qt reads them: a relative XDG folder would put the settings and
    // the history below whatever folder the editor was started in.
    velk::platform::IgnoreRelativeXdgFolders();
    // Before Qt, which would abort without a display.
    velk::qt::DisplayCheck display = velk::qt::WaitForDisplay(velk::qt::kDisplayWaitMs);
    if (!display.ok) {
        std::fprintf(stderr, "velk-frame-editor: %s\n", display.message.c_str());
        return 1;
    }
    [[maybe_unused]] const QString appData = velk::SetUpApplication();
    QApplication app(argc, argv);
    display.hold.reset();
    QApplication::setWindowIcon(velk::qt::AppIcon());

    velk::qt::QtShell shell;
    velk::platform::SteadyClock clock;
    velk::qt::QtSettings settings;
    velk::AppState state(shell, clock, settings);

    state.document.folders.programFolder =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
#ifdef _WIN32
    state.document.folders.userDataFolder = QDir::toNativeSeparators(appData).toStdString();
#else
    // $XDG_DATA_HOME/velk-frame-editor, else ~/.local/share/velk-frame-editor.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        state.document.folders.userDataFolder = (data + "/velk-frame-editor").toStdString();
#endif
    state.portFactory = velk::MakeCommPortFactory(shell, clock, settings);
    if (commandLine.file)
        state.startDocument =
            QDir::toNativeSeparators(
                QFileInfo(QString::fromLocal8Bit(*commandLine.file)).absoluteFilePath())
                .toStdString();

    velk::MainWindow window(state, shell);
    window.show();
    app.exec();
    // Once started, the process always ends with code 0.
    return 0;
}
