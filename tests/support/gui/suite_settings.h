#pragma once

// The settings of the GUI suites: QtSettings' store in a folder of the
// suite's own, chosen by its main (an INI file on Windows, where the native
// store is the user's registry, shared by every process). A test that needs
// an empty store moves it to a folder of the test's and back again.

#include <QSettings>
#include <QString>
#include <filesystem>

namespace velk::test {

// The folder the suite's main chose; empty before.
QString SuiteSettingsFolder();
// Called once by the suite's main.
void SetSuiteSettingsFolder(const QString& folder);

// The store's files (user scope, QtSettings' format) go to folder from now on.
void KeepSettingsIn(const QString& folder);

// The store QtSettings reads and writes, opened directly.
QSettings::Format SettingsFormat();
// The store's file in a folder given to KeepSettingsIn.
std::filesystem::path SettingsFile(const std::filesystem::path& folder);

}  // namespace velk::test
