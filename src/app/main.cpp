// The editor's entry: the application, the process-wide state, the main
// window and the event loop.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/app_state.h"
#include "app/main_window.h"
#include "platform/clock.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "port/port_factory.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setApplicationName("Oberix");
    QApplication::setWindowIcon(velk::qt::AppIcon());

    velk::qt::QtShell shell;
    velk::platform::SteadyClock clock;
    velk::qt::QtSettings settings;
    velk::AppState state(shell, clock, settings);

    state.folders.programFolder =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
    state.folders.userDataFolder =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .toStdString();
    state.portFactory = velk::MakeCommPortFactory(shell, clock, settings);

    velk::MainWindow window(state, shell);
    window.show();
    app.exec();
    // The process always ends with code 0.
    return 0;
}
