// main() of the GUI and end-to-end suites: an offscreen QApplication, and the
// per-user folders (settings, application data, cache) moved to a temporary
// folder, so no test touches the user's own and every run starts clean.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (home.isValid()) {
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString sub = home.filePath(QString::fromLatin1(var).toLower());
            QDir().mkpath(sub);
            qputenv(var, QFile::encodeName(sub));
        }
    }
    QApplication app(argc, argv);
    if (home.isValid()) {
        const QString config = home.filePath("xdg_config_home");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
