#pragma once

#include <QSettings>
#include <QString>

#include "platform/settings.h"

namespace velk::qt {

// Settings on QSettings: native format, user scope, organisation "Korvane",
// application "Oberix". On Windows a group "VELKFEDIT/ConnectInfo" is the
// key HKCU\Software\Korvane\Oberix\VELKFEDIT\ConnectInfo; elsewhere an INI
// file in the user's configuration folder. Values are strings.
class QtSettings : public platform::Settings {
  public:
    static constexpr const char* kOrganisation = "Korvane";
    static constexpr const char* kApplication = "Oberix";

    bool GroupExists(std::string_view group) override;
    std::optional<std::string> Value(std::string_view group, std::string_view name) override;
    bool SetValue(std::string_view group, std::string_view name, std::string_view value) override;

    // Where the values are kept (a file path, or the registry path).
    QString Location() const;

    // The format of the store: native (the registry on Windows) unless a test
    // program chose a file format, so that its tests never touch the user's
    // own values nor see another run's (the registry has no per-process path).
    static void SetStoreFormat(QSettings::Format format);
    static QSettings::Format StoreFormat();
};

}  // namespace velk::qt
