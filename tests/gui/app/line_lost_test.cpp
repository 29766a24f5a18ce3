// The line hangs up while the editor is connected (the PLC's end gone, an
// adapter pulled): the exchange that finds it ends the connection as
// Disconnect would, once its message arrives.

#include <gtest/gtest.h>

#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"

#include <map>
#include <memory>

#include "app/app_state.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "document/ui/basic_parameter_panel.h"
#include "editor_rig.h"
#include "online/ui/read_write_dialog.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

// The simulator's port; hangUp makes it read as a serial device that hung up.
class HangUpPort final : public CCommPort {
  public:
    HangUpPort(sim::PlcSimulator& plc, platform::Clock& clock) : inner_(plc, clock) {}
    int32_t OpenPort() override { return inner_.OpenPort(); }
    int32_t ClosePort() override {
        ++closes;
        return inner_.ClosePort();
    }
    int32_t SendData(const uint8_t* d, int32_t n, uint32_t r) override {
        return hangUp ? n : inner_.SendData(d, n, r);
    }
    int32_t ReadData(uint8_t* b, int32_t c, int32_t* e, uint32_t r) override {
        if (!hangUp)
            return inner_.ReadData(b, c, e, r);
        if (e)
            *e = kLineGone;
        return 0;
    }
    bool IsOpen() const { return inner_.IsPortOpen(); }

    bool hangUp = false;
    int closes = 0;

  private:
    sim::InProcessPort inner_;
};

class LineLostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::PlcConfig c;
        c.modules[2] = "V3.1";
        plc = std::make_unique<sim::PlcSimulator>(c);
        state = MakeEditorState(shell, clock, settings, dir);
        state->portFactory = [this](PortType, platform::WindowRef) {
            auto p = std::make_unique<HangUpPort>(*plc, clock);
            port = p.get();
            return std::unique_ptr<CCommPort>(std::move(p));
        };
        window = StartMainWindow(*state, shell);
        window->OnCommand(cmd::kConnect, 0);
        ASSERT_TRUE(state->connected);
        ASSERT_EQ(StatusLine(), "Port: COM 1,  CPU: Stand Alone\n");
        shell.boxes.clear();
        shell.menuChanges.clear();
    }
    void TearDown() override {
        window.reset();
        state.reset();  // the port goes before the simulator it talks to
    }
    std::string StatusLine() { return window->Panel().GetItemText(panel_id::kStatusLine); }
    // Read, All, from slot 2, then Close.
    void ReadFromTheModule() {
        shell.Then([](qt::TemplateDialog& d) {
            d.ListSelect(commread::kSlotList, 2);
            d.OnCommand(commread::kAction, qt::kBnClicked);
            d.OnCommand(commread::kClose, qt::kBnClicked);
            return 0;
        });
        window->OnCommand(cmd::kRead, 0);
    }
    void DeliverPosted() {
        auto posted = shell.posted;
        shell.posted.clear();
        for (const auto& p : posted)
            window->OnUserMessage(p.message);
    }

    ScriptedGuiShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    TempDir dir;
    std::unique_ptr<sim::PlcSimulator> plc;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;
    HangUpPort* port = nullptr;
};

TEST_F(LineLostTest, AHungUpLineShowsTheDisconnectedState) {
    port->hangUp = true;
    ReadFromTheModule();
    // The read failed at once; the connection ends when the message arrives.
    EXPECT_TRUE(state->connected);
    ASSERT_FALSE(shell.posted.empty());
    EXPECT_EQ(shell.posted[0].message, kUmLineLost);
    DeliverPosted();

    EXPECT_EQ(shell.Texts(),
              (std::vector<std::string>{"Read basic parameters in link2 into file?", "No Reponse",
                                        "Connection between PC and PLC is terminated."}));
    EXPECT_EQ(shell.boxes.back().Caption(), "Terminated");
    EXPECT_FALSE(state->connected);
    const std::map<int, bool> menu = MenuState(shell.menuChanges);
    for (int c : kOfflineCommands)
        EXPECT_TRUE(menu.at(c)) << c;
    for (int c : kOnlineCommands)
        EXPECT_FALSE(menu.at(c)) << c;
    EXPECT_EQ(StatusLine(), "");
    EXPECT_EQ(port->closes, 1);
    EXPECT_FALSE(port->IsOpen());

    // Once disconnected nothing more happens; Connect works again.
    port->hangUp = false;
    window->OnUserMessage(kUmLineLost);
    EXPECT_EQ(shell.boxes.size(), 3u);
    window->OnCommand(cmd::kConnect, 0);
    EXPECT_TRUE(state->connected);
    EXPECT_EQ(shell.boxes.back().spec.text, "PC and PLC is connected.");
}

// A reply that does not come is not a hung-up line: the editor stays connected.
TEST_F(LineLostTest, ASilentPeerKeepsTheConnection) {
    plc->AddFault({sim::FaultKind::NoReply});
    ReadFromTheModule();
    DeliverPosted();
    EXPECT_EQ(shell.Texts(), (std::vector<std::string>{"Read basic parameters in link2 into file?",
                                                       "No Reponse"}));
    EXPECT_TRUE(state->connected);
    EXPECT_EQ(StatusLine(), "Port: COM 1,  CPU: Stand Alone\n");
    EXPECT_EQ(port->closes, 0);
}

}  // namespace
}  // namespace velk::test
