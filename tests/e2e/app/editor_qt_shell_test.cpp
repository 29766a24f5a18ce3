// The editor as it runs for a user: the real shell (message boxes, menu bar,
// posted messages), the real settings and COM 1 on a pty to velk-plc-sim.
// A watcher answers each message box the way a user clicks OK.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "document/ui/basic_parameter_panel.h"
#include "editor_on_sim.h"
#include "platform/clock.h"
#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"
#include "port/port_factory.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// Closes every message box that opens, keeping its caption and text.
class BoxWatcher {
  public:
    // Polls every 5 ms. A modal box runs its own event loop, in which this timer still fires while
    // the test is blocked inside OnCommand, so the watcher must exist before the command is sent.
    BoxWatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is open or when it is not a message box, so
            // other dialogs are left alone.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("velkSeen").toBool())
                return;
            // The mark is set before the click, because a box still active at the next tick would
            // otherwise be recorded and clicked twice.
            box->setProperty("velkSeen", true);
            seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            box->defaultButton() ? box->defaultButton()->click() : box->accept();
        });
        timer_.start(5);
    }
    std::vector<std::string> seen;

  private:
    QTimer timer_;
};

class EditorQtShellTest : public ::testing::Test {
  protected:
    // Keeps the test away from the user's own settings, for reading as well as writing.
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
    }
    void TearDown() override {
        // The window goes first, while the settings path still points into the temporary
        // directory, so anything it stores on the way out lands there.
        window.reset();
        unsetenv("VELK_COM1");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    bool Enabled(int command) {
        // The search covers submenus too. Actions without data are skipped, since an invalid
        // variant converts to 0 and could pass for a command number.
        for (QAction* a : window->menuBar()->findChildren<QAction*>())
            if (a->data().isValid() && a->data().toInt() == command)
                return a->isEnabled();
        // Returning false alone would let a missing item pass wherever a disabled one is expected.
        ADD_FAILURE() << "no menu item " << command;
        return false;
    }
    void ExpectOnline(bool online) {
        EXPECT_EQ(Enabled(cmd::kConnect), !online);
        EXPECT_EQ(Enabled(cmd::kPort), !online);
        for (int c : kOnlineCommands)
            EXPECT_EQ(Enabled(c), online) << c;
    }

    TempDir dir;
    qt::QtShell shell;
    platform::SteadyClock clock;
    qt::QtSettings settings;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
};

TEST_F(EditorQtShellTest, ANewUserConnectsToTheSimulatedPlcAndDisconnects) {
    SimProcess sim({"--fast"});
    state = EditorStateOnSim(sim, shell, clock, settings, dir);
    window = std::make_unique<MainWindow>(*state, shell);
    window->show();
    // Initialisation finishes from the event loop, so events are pumped for at most 50 rounds.
    for (int i = 0; i < 50 && !window->Initialised(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(window->Initialised());
    ExpectOnline(false);

    BoxWatcher boxes;
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"Connected: PC and PLC is connected."});
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine),
              "Port: COM 1,  CPU: Stand Alone\n");
    ExpectOnline(true);

    window->OnCommand(cmd::kDisconnect, 0);
    EXPECT_EQ(boxes.seen.back(), "Disconnected: PC and PLC is disconnected.");
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine), "");
    ExpectOnline(false);

    // Closing stores the choice for the next start.
    window->close();
    // Opened after the close and under the path from SetUp, so it reads what the editor really
    // wrote. Both values are "0", matching the COM 1 and Stand Alone shown in the status line
    // above.
    QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "Korvane", "Oberix");
    EXPECT_EQ(stored.value("VELKFEDIT/ConnectInfo/Port").toString(), "0");
    EXPECT_EQ(stored.value("VELKFEDIT/ConnectInfo/Mode").toString(), "0");
}

}  // namespace
}  // namespace velk::test
