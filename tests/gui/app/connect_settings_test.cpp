// The connection settings on the real QSettings, kept in a temporary folder.

#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <memory>

#include "app/app_state.h"
#include "app/connection.h"
#include "platform/qt/qt_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"
#include "support/gui/suite_settings.h"

namespace velk::test {
namespace {

// Runs the settings code on a real settings file in a folder of the test's own, so values stored
// by a user or by another test can't reach it.
class ConnectSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { KeepSettingsIn(QString::fromStdString(dir.path().string())); }
    // Points the settings back at the suite's folder while dir still exists, since the members go
    // after TearDown.
    void TearDown() override { KeepSettingsIn(SuiteSettingsFolder()); }
    static QSettings Store() {
        return QSettings(SettingsFormat(), QSettings::UserScope, "Korvane", "Oberix");
    }

    TempDir dir;
    ScriptedGuiShell shell;
    platform::FakeClock clock;
    qt::QtSettings settings;
};

TEST_F(ConnectSettingsTest, MissingKeyKeepsWhatIsThere) {
    AppState state(shell, clock, settings);
    // The value 3 differs from the default, so a read that fell back to 0 on a missing key would
    // show.
    state.connect.portIndex = 3;  // set by the remembered frame file
    ReadConnectSettings(state);
    EXPECT_EQ(state.connect.portIndex, 3);
    EXPECT_FALSE(state.connect.useUsb);
    EXPECT_EQ(state.connect.cpuMode, 0);
    EXPECT_EQ(state.connect.portSettings.comPortIndex, 0u);
}

TEST_F(ConnectSettingsTest, StoredValuesAreReadAsTheirLeadingNumber) {
    // Port 15 means USB and leaves the COM index at 0; the other accepted numbers set both indexes
    // alike. Text after the leading number is dropped, so "5x" reads as 5, and "abc" as 0.
    struct Case {
        const char* port;  // nullptr: value missing
        const char* mode;
        int32_t portIndex;
        bool usb;
        uint32_t comIndex;
        int32_t cpuMode;
    } cases[] = {
        {"15", "0", 15, true, 0, 0},
        {"2", "2", 2, false, 2, 2},
        {"5x", " 1", 5, false, 5, 1},
        {"", nullptr, 0, false, 0, 0},
        {"7", "abc", 7, false, 7, 0},
        // Values no editor writes read as COM 1.
        {"99", "1", 0, false, 0, 1},
        {"-1", "0", 0, false, 0, 0},
        {"123456789", "0", 0, false, 0, 0},  // 7 characters taken: 1234567
        {"150", "2", 0, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        {
            // The block ends the store's life before the settings are read, which writes its
            // values out. Clearing it first removes the Mode of the row before, so a null mode is
            // truly missing.
            QSettings s = Store();
            s.clear();
            s.setValue("VELKFEDIT/ConnectInfo/Port", QString(c.port));
            if (c.mode)
                s.setValue("VELKFEDIT/ConnectInfo/Mode", QString(c.mode));
        }
        AppState state(shell, clock, settings);
        state.connect.portSettings.comPortIndex = 0;
        ReadConnectSettings(state);
        EXPECT_EQ(state.connect.portIndex, c.portIndex);
        EXPECT_EQ(state.connect.useUsb, c.usb);
        EXPECT_EQ(state.connect.portSettings.comPortIndex, c.comIndex);
        EXPECT_EQ(state.connect.cpuMode, c.cpuMode);
    }
}

TEST_F(ConnectSettingsTest, WriteStoresDecimalTextThatTheNextStartReads) {
    AppState state(shell, clock, settings);
    state.connect.portIndex = 15;
    state.connect.cpuMode = 2;
    WriteConnectSettings(state);
    {
        QSettings s = Store();
        // Compared as paths and not as text, so a different separator style doesn't matter.
        EXPECT_EQ(std::filesystem::path(s.fileName().toStdWString()), SettingsFile(dir.path()));
        EXPECT_EQ(s.value("VELKFEDIT/ConnectInfo/Port").toString(), "15");
        EXPECT_EQ(s.value("VELKFEDIT/ConnectInfo/Mode").toString(), "2");
    }
    // A second state stands for the next program start. Its useUsb can be true only through the
    // stored 15.
    AppState next(shell, clock, settings);
    ReadConnectSettings(next);
    EXPECT_TRUE(next.connect.useUsb);
    EXPECT_EQ(next.connect.portIndex, 15);
    EXPECT_EQ(next.connect.cpuMode, 2);
    // The text for a redundant CPU has a space before the colon, unlike the stand-alone one, and
    // ends with a line break.
    EXPECT_EQ(StatusLineText(next.connect), "Port: USB,  CPU : Redundancy-B\n");
}

}  // namespace
}  // namespace velk::test
