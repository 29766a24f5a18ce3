/*
 * Points the user-scope QSettings store at a chosen folder and works out the file it is kept in,
 * asking QtSettings for the format so that both use the same store.
 */
#include "support/gui/suite_settings.h"

#include "platform/qt/qt_settings.h"

namespace velk::test {

namespace {
QString suiteFolder;
}

QString SuiteSettingsFolder() {
    return suiteFolder;
}

void SetSuiteSettingsFolder(const QString& folder) {
    // Remembered so that a test which moved the store can pass this folder to KeepSettingsIn
    // again.
    suiteFolder = folder;
    KeepSettingsIn(folder);
}

void KeepSettingsIn(const QString& folder) {
    QSettings::setPath(SettingsFormat(), QSettings::UserScope, folder);
}

QSettings::Format SettingsFormat() {
    return qt::QtSettings::StoreFormat();
}

std::filesystem::path SettingsFile(const std::filesystem::path& folder) {
    const char* extension = SettingsFormat() == QSettings::IniFormat ? ".ini" : ".conf";
    return folder / qt::QtSettings::kOrganisation /
           (std::string(qt::QtSettings::kApplication) + extension);
}

}  // namespace velk::test
