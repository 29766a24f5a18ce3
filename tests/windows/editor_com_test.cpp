// The editor's main window under wine, on an X display: it is shown, connects
// through COM n of the prefix (velk-plc-sim's pty, mapped by editor.sh), opens
// a frame file and writes it to the module. editor.sh then reads the module
// back with the Linux velk-frame and compares.
//
// VELK_TEST_COM: the COM port's number (1 to 8, as Option > Port offers);
// VELK_TEST_DOCUMENT: the frame file to write (channel RS-422, to slot 0).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "document/ui/basic_parameter_panel.h"
#include "gui/app/editor_rig.h"
#include "platform/clock.h"
#include "port/port_factory.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

TEST(EditorOnCom, ShowsConnectsAndWritesADocument) {
    const std::string com = Env("VELK_TEST_COM"), document = Env("VELK_TEST_DOCUMENT");
    ASSERT_FALSE(com.empty() || document.empty()) << "run through tests/windows/editor.sh";
    const int number = std::stoi(com);
    ASSERT_TRUE(number >= 1 && number <= 8) << com;

    TempDir dir;
    ScriptedGuiShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    settings.values["VELKFEDIT/ConnectInfo/Port"] = std::to_string(number - 1);
    settings.values["VELKFEDIT/ConnectInfo/Mode"] = "0";
    auto state = MakeEditorState(shell, clock, settings, dir);
    state->portFactory = MakeCommPortFactory(shell, clock, settings);
    auto window = StartMainWindow(*state, shell);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000))
        << "the main window never showed on " << qPrintable(QApplication::platformName());

    window->OnCommand(res::cmd::kConnect, 0);
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine),
              "Port: COM " + com + ",  CPU: Stand Alone\n");

    shell.boxes.clear();
    shell.fileNames.push_back(document);
    window->OnCommand(res::cmd::kOpen, 0);
    ASSERT_EQ(state->document.documentName.Path(), document);
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{});

    shell.Then([](qt::TemplateDialog& d) {
        d.ListSelect(commread::kSlotList, 0);
        for (int id : {commread::kBasicParameters, commread::kFrames, commread::kAll})
            d.Check(id, id == commread::kAll);
        d.OnCommand(commread::kAction, qt::kBnClicked);
        d.OnCommand(commread::kClose, qt::kBnClicked);
        return 0;
    });
    window->OnCommand(res::cmd::kWrite, 0);
    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Send both basic parameter and frame data to Link 0?",
                                        "Completed.", "Completed."}));

    shell.boxes.clear();
    window->OnCommand(res::cmd::kDisconnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is disconnected."});
    EXPECT_FALSE(state->connected);
}

}  // namespace
}  // namespace velk::test
