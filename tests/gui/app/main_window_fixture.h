#pragma once

// A main window on a scripted shell, with a temporary program folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "document/frame_file.h"
#include "document/ui/basic_parameter_panel.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {

class MainWindowFixture : public ::testing::Test {
  protected:
    ScriptedGuiShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    TempDir dir;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    void SetUp() override { NewState(); }

    // A fresh process: state and window anew; the program folder keeps its
    // files unless told otherwise.
    void NewState(bool keepHistory = true) {
        window.reset();
        if (!keepHistory)
            std::filesystem::remove(HistoryPath());
        state = std::make_unique<AppState>(shell, clock, settings);
        std::filesystem::create_directories(dir.path() / "prog");
        state->document.folders.programFolder = (dir.path() / "prog").string();
        state->document.folders.userDataFolder = (dir.path() / "user").string();
    }

    // Creates the window and delivers the message it posted itself.
    void Start() {
        shell.posted.clear();
        window = std::make_unique<MainWindow>(*state, shell);
        ASSERT_FALSE(window->Initialised());
        ASSERT_EQ(shell.posted.size(), 1u);
        ASSERT_EQ(shell.posted[0].message, kUmDeferredInit);
        ASSERT_EQ(shell.posted[0].window, window->Ref());
        window->OnUserMessage(kUmDeferredInit);
        ASSERT_TRUE(window->Initialised());
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    qt::TemplateForm& Panel() { return window->Panel(); }
    std::string Caption() const { return window->windowTitle().toStdString(); }
    std::string HistoryPath() const { return (dir.path() / "prog" / "fedt_his.dat").string(); }

    void WriteHistory(const std::string& path) {
        DocumentName name;
        name.SetPath(path);
        ASSERT_TRUE(WriteHistoryFile(HistoryPath(), name));
    }

    // Makes the panel differ from the saved state.
    void EditPanel() { Panel().SetItemText(panel_id::kDelayTime, "77"); }

    // A key press sent to the control that has the focus (or to id).
    void PressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, int id = 0) {
        QWidget* target = id ? Panel().Item(id) : QApplication::focusWidget();
        if (!target)
            target = window->focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &press);
    }

    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace velk::test
