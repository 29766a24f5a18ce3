// The main window on the application's own shell: the posted initialisation
// arrives from the event loop, and the menu is grayed by command number.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <fstream>
#include <iterator>

#include "app/connection.h"
#include "app/main_window.h"
#include "platform/qt/menu_builder.h"
#include "platform/qt/qt_shell.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

class MainWindowOnQtShell : public ::testing::Test {
  protected:
    qt::QtShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    TempDir dir;
    // The state takes references to the shell, clock and settings. Members are built in the order
    // of declaration and destroyed in reverse, so it has to stay below those three.
    AppState state{shell, clock, settings};

    // An empty temporary folder holds no history file, which is why the window starts untitled.
    void SetUp() override { state.document.folders.programFolder = dir.path().string(); }

    bool Enabled(MainWindow& w, int command) {
        QAction* a = qt::FindCommandAction(w.menuBar(), command);
        // A missing menu item fails the test here, even where the caller expects a grayed one; the
        // return then avoids the null pointer and reports it as not enabled.
        EXPECT_NE(a, nullptr) << command;
        return a && a->isEnabled();
    }
};

TEST_F(MainWindowOnQtShell, InitialisesFromTheEventLoopWithTheOfflineMenu) {
    MainWindow w(state, shell);
    EXPECT_FALSE(w.Initialised());
    // The constructor has only posted the initialisation; running the event loop delivers it.
    QApplication::processEvents();
    ASSERT_TRUE(w.Initialised());
    EXPECT_EQ(w.windowTitle().toStdString(), "Frame Editor (untitled.frm)");

    for (int command : kOfflineCommands)
        EXPECT_TRUE(Enabled(w, command)) << command;
    for (int command : kOnlineCommands)
        EXPECT_FALSE(Enabled(w, command)) << command;
    // These commands belong to neither list and are available offline; New is checked again after
    // the switch to online.
    for (int command : {cmd::kNew, cmd::kOpen, cmd::kSave, cmd::kSaveAs, cmd::kOpenLib, cmd::kExit,
                        cmd::kAbout}) {
        EXPECT_TRUE(Enabled(w, command)) << command;
    }

    // Sets the menu directly, without a port or a connection.
    SetOnlineMenuState(state, true);
    for (int command : kOfflineCommands)
        EXPECT_FALSE(Enabled(w, command)) << command;
    for (int command : kOnlineCommands)
        EXPECT_TRUE(Enabled(w, command)) << command;
    EXPECT_TRUE(Enabled(w, cmd::kNew));
}

TEST_F(MainWindowOnQtShell, MenuItemsReachTheDispatch) {
    MainWindow w(state, shell);
    QApplication::processEvents();
    ASSERT_TRUE(w.Initialised());
    // File > Save on a named document asks nothing: the panel goes into the file.
    const std::string path = dir.File("menu.frm");
    state.document.documentName.SetPath(path);
    w.Panel().SetItemText(181, "12");
    QAction* save = qt::FindCommandAction(w.menuBar(), cmd::kSave);
    ASSERT_NE(save, nullptr);
    save->trigger();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The size is asserted first, so that reading byte 30 stays inside the vector. The text "12"
    // is stored there as the number 12, not as characters.
    ASSERT_EQ(bytes.size(), 24100u);
    EXPECT_EQ(bytes[30], 12);
    EXPECT_EQ(w.windowTitle().toStdString(), "Frame Editor (" + path + ")");
}

}  // namespace
}  // namespace velk::test
