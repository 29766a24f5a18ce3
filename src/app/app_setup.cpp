/*
 * Sets up what Qt looks up outside the application object: a runtime folder first, then the
 * organisation and application names. The per-user data path is read between two settings of the
 * application name, so it is built from the first while later code sees the second.
 */
#include "app/app_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/qt/qt_settings.h"

namespace velk {

bool EnsureRuntimeFolder() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return true;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::geteuid());
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + user;
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    // A folder left by an earlier start is fine here; the lstat below decides whether it can be
    // used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Someone else's folder, or a link, is not ours to use.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The umask can narrow the mode given to mkdir, and a folder found in place may have any mode.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    qputenv("XDG_RUNTIME_DIR", path);
    return true;
#else
    return true;
#endif
}

QString SetUpApplication() {
    EnsureRuntimeFolder();
    QCoreApplication::setOrganizationName(QString::fromLatin1(qt::QtSettings::kOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(qt::QtSettings::kApplication));
    QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Not the display name: Qt would add it to every window's caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationDisplayName));
    return appData;
}

}  // namespace velk
