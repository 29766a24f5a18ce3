// main() of the GUI and end-to-end suites: an offscreen QApplication, and the
// per-user folders (settings, application data, cache) moved to a temporary
// folder, so no test touches the user's own and every run starts clean.
//
// On Windows the settings would be the user's registry, one store for every
// process: the suite keeps them as an INI file in its temporary folder. The
// known folders (application data, cache) cannot be moved for one process;
// Qt's test mode keeps them apart from the user's own. The offscreen platform
// has no fonts of its own there: it is given the system's font folder and the
// system's dialog font, so that dialog units are measured in the font the
// editor shows on Windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/qt/qt_settings.h"
#include "support/gui/suite_settings.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>

namespace {

// Where the offscreen platform looks for fonts (Qt reads QT_QPA_FONTDIR).
void UseTheSystemsFonts() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        return;
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        qputenv("QT_QPA_FONTDIR",
                QDir::toNativeSeparators(QString::fromWCharArray(windows, int(n)) + "/Fonts")
                    .toLocal8Bit());
}

// The font the windows platform gives an application: the system's message font.
void UseTheSystemsDialogFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return;
    const LOGFONTW& lf = metrics.lfMessageFont;
    QFont font(QString::fromWCharArray(lf.lfFaceName));
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    if (lf.lfHeight != 0 && dpi > 0)
        font.setPointSizeF(std::abs(lf.lfHeight) * 72.0 / dpi);
    QApplication::setFont(font);
}

}  // namespace
#endif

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
#ifdef _WIN32
    QStandardPaths::setTestModeEnabled(true);
    velk::qt::QtSettings::SetStoreFormat(QSettings::IniFormat);
    UseTheSystemsFonts();
#endif
    QApplication app(argc, argv);
#ifdef _WIN32
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        UseTheSystemsDialogFont();
#endif
    if (home.isValid()) {
        const QString config = home.filePath("xdg_config_home");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        velk::test::SetSuiteSettingsFolder(config);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
