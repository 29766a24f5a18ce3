// The application's names: the product's for what is shown and read out,
// the kept ones for the settings and the per-user folders.

#include "app/app_setup.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>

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

}  // namespace
}  // namespace velk
