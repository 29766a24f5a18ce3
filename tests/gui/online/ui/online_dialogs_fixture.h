#pragma once

// The online dialogs' fixture: an editor state on the in-process simulated
// PLC (a V3.1 module in slot 3, a V2.0 one in slot 5, slot 0 empty) on the
// fake clock, a scripted shell and a main window to own the dialogs.

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "document/frame_file.h"
#include "platform/clock.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"
#include "support/core/temp_dir.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {

class OnlineDialogsFixture : public ::testing::Test {
  protected:
    static constexpr int kNewSlot = 3;  // V3.1
    static constexpr int kOldSlot = 5;  // V2.0

    OnlineDialogsFixture() : plc(Config()), app(shell, clock, settings) {
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        port->OpenPort();
        app.link.port.SetCurrentPort(std::move(p));
        app.document.folders.programFolder = dir.path().string();
        ResetToDefaults(app.document.document.working);
        app.document.document.reference = app.document.document.working;
    }

    static sim::PlcConfig Config() {
        sim::PlcConfig c;
        c.modules[kNewSlot] = "V3.1";
        c.modules[kOldSlot] = "V2.0";
        return c;
    }

    // The characters of every request sent, without STX, checksum and ETX.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& r : port->sent)
            if (r.size() >= 4)
                out.emplace_back(r.begin() + 1, r.end() - 3);
        return out;
    }

    platform::FakeClock clock;
    ScriptedGuiShell shell;
    MemorySettings settings;
    TempDir dir;
    sim::PlcSimulator plc;
    AppState app;
    sim::InProcessPort* port = nullptr;
    QWidget mainWindow;
};

}  // namespace velk::test
