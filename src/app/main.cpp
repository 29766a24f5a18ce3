// The editor's entry: the application, the process-wide state, the main
// window and the event loop.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

#include "app/app_setup.h"
#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/display_wait.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "port/port_factory.h"

int main(int argc, char* argv[]) {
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

    velk::MainWindow window(state, shell);
    window.show();
    app.exec();
    // Once started, the process always ends with code 0.
    return 0;
}
