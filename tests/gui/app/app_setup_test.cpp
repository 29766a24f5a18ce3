// The application's names: the product's for what is shown and read out,
// the kept ones for the settings and the per-user folders.

#include "app/app_setup.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velk {
namespace {

class AppSetupTest : public ::testing::Test {
  protected:
    void TearDown() override {
        QCoreApplication::setOrganizationName(organisation_);
        QCoreApplication::setApplicationName(application_);
    }
    QString organisation_ = QCoreApplication::organizationName();
    QString application_ = QCoreApplication::applicationName();
};

TEST_F(AppSetupTest, TheProductsNameIsShownAndTheStoresKeepTheirNames) {
    const QString appData = SetUpApplication();
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->text(QAccessible::Name).toStdString(), "Velk Frame Editor");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Velk Frame Editor");
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Korvane");
    EXPECT_TRUE(QDir::fromNativeSeparators(appData).endsWith("/Korvane/Oberix"))
        << appData.toStdString();
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
QStringList* gWarnings = nullptr;
void Collect(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (gWarnings)
        gWarnings->push_back(msg);
}

// Root without a login session has no XDG_RUNTIME_DIR: a private folder of
// Qt's own fallback name is made, and Qt says nothing about it.
TEST_F(AppSetupTest, WithoutARuntimeFolderAPrivateOneIsMadeAndQtIsQuiet) {
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    qunsetenv("XDG_RUNTIME_DIR");

    QStringList warnings;
    gWarnings = &warnings;
    const QtMessageHandler old = qInstallMessageHandler(Collect);
    const bool made = EnsureRuntimeFolder();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(old);
    gWarnings = nullptr;

    EXPECT_TRUE(made);
    EXPECT_TRUE(runtime.startsWith(QDir(temp.path()).canonicalPath() + "/runtime-") ||
                runtime.startsWith(temp.path() + "/runtime-"))
        << runtime.toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(runtime).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A folder of that name that is not ours is not taken.
    qunsetenv("XDG_RUNTIME_DIR");
    QDir(runtime).removeRecursively();
    QFile::link(temp.path(), runtime);
    EXPECT_FALSE(EnsureRuntimeFolder()) << "a link";
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));

    if (hadTmp)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
    if (before.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", before);
}
#endif

}  // namespace
}  // namespace velk
