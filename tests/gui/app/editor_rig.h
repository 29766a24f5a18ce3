#pragma once

// What the connection tests share: the menu as the shell saw it, and an
// editor (state and main window) started the way the program starts it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {

// Each command's availability after the changes recorded so far.
inline std::map<int, bool> MenuState(const std::vector<RecordingShell::MenuChange>& changes) {
    std::map<int, bool> m;
    for (const auto& c : changes)
        m[c.command] = c.enabled;
    return m;
}

// A fresh editor state whose files "next to the program" stay inside dir.
inline std::unique_ptr<AppState> MakeEditorState(platform::Shell& shell, platform::Clock& clock,
                                                 platform::Settings& settings, const TempDir& dir) {
    auto state = std::make_unique<AppState>(shell, clock, settings);
    state->document.folders.programFolder = dir.File("prog");
    state->document.folders.userDataFolder = dir.File("user");
    return state;
}

// The main window past the initialisation it posts itself, which shows no
// message; the menu changes recorded start empty.
inline std::unique_ptr<MainWindow> StartMainWindow(AppState& state, ScriptedGuiShell& shell) {
    auto window = std::make_unique<MainWindow>(state, shell);
    EXPECT_EQ(shell.posted.size(), 1u) << "the window posts its initialisation once";
    auto posted = shell.posted;
    shell.posted.clear();
    for (const auto& p : posted)
        window->OnUserMessage(p.message);
    EXPECT_TRUE(window->Initialised());
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{});
    shell.menuChanges.clear();
    return window;
}

}  // namespace velk::test
