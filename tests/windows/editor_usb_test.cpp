// The main window on the Windows USB port under wine: it connects through the
// PLC driver's stand-in (a COM port of the prefix mapped to velk-plc-sim's
// pty), and the removal notice the system sends the port's hidden window
// returns it to the disconnected state with the USB message.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "document/ui/basic_parameter_panel.h"
#include "e2e/port/win32_usb_stand_in.h"
#include "e2e/port/wine_sim_process.h"
#include "gui/app/editor_rig.h"
#include "platform/clock.h"
#include "port/usb_port.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

TEST(EditorOnUsb, ARemovalNoticeWhileConnectedShowsTheUsbMessage) {
    WineSimProcess sim(UsbStandInCom(), {"--fast"});
    ASSERT_EQ(sim.Error(), "");
    TempDir dir;
    ScriptedGuiShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    settings.values["VELKFEDIT/ConnectInfo/Port"] = "15";  // USB
    settings.values["VELKFEDIT/ConnectInfo/Mode"] = "0";
    auto state = MakeEditorState(shell, clock, settings, dir);
    auto backend = std::make_shared<CWin32UsbBackend>(UsbStandInCom());
    std::vector<PortType> types;
    state->portFactory = [&](PortType type, platform::WindowRef owner) {
        types.push_back(type);
        return MadePort(
            std::make_unique<CUSB>(backend, UsbConfig::Load(&settings), shell, clock, owner));
    };
    auto window = StartMainWindow(*state, shell);

    window->OnCommand(res::cmd::kConnect, 0);
    EXPECT_EQ(types, std::vector<PortType>{kPortTypeUsb});
    ASSERT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine), "Port: USB,  CPU: Stand Alone\n");
    ASSERT_TRUE(state->connected);
    shell.boxes.clear();

    SendRemovalNotice(*backend, UsbConfig{}.interfaceGuid);
    EXPECT_EQ(state->link.port.GetCurrentPort()->isOpen, 0);
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, UM_READCOMPLETE);
    EXPECT_EQ(shell.posted[0].window, window->Ref());
    EXPECT_TRUE(shell.boxes.empty());  // posted: nothing shows until it arrives

    const auto posted = shell.posted;
    shell.posted.clear();
    for (const auto& p : posted)
        window->OnUserMessage(p.message);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Disconnected Fomr PLC.");
    EXPECT_EQ(shell.boxes[0].Caption(), "USB Disconnect");
    EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information);
    EXPECT_FALSE(state->connected);
    EXPECT_EQ(window->Panel().GetItemText(panel_id::kStatusLine), "");

    // Connected again, the same device file serves.
    shell.boxes.clear();
    window->OnCommand(res::cmd::kConnect, 0);
    EXPECT_EQ(shell.Texts(), std::vector<std::string>{"PC and PLC is connected."});
    window->OnCommand(res::cmd::kDisconnect, 0);
}

}  // namespace
}  // namespace velk::test
