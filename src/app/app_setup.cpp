#include "app/app_setup.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "platform/qt/qt_settings.h"

namespace velk {

QString SetUpApplication() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(qt::QtSettings::kOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(qt::QtSettings::kApplication));
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Not the display name: Qt would add it to every window's caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationDisplayName));
    return appData;
}

}  // namespace velk
