#pragma once

// An editor state wired to the in-process simulated PLC, and a shell that
// keeps a record of every progress window after the engine destroyed it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/clock.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk::test {

struct ProgressRecord {
    std::string title;
    std::string status;
    std::vector<std::string> percents;
    bool destroyed = false;
    int* cancelFlag = nullptr;
};

class ProgressShell : public RecordingShell {
  public:
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override {
        records.push_back(std::make_shared<ProgressRecord>());
        records.back()->cancelFlag = cancelFlag;
        return std::make_unique<Window>(records.back());
    }

    // What the Cancel button of the open window does.
    void PressCancel() {
        ASSERT_FALSE(records.empty());
        auto& r = *records.back();
        ASSERT_FALSE(r.destroyed);
        *r.cancelFlag = 1;
        r.destroyed = true;
    }

    std::vector<std::shared_ptr<ProgressRecord>> records;

  private:
    struct Window : platform::ProgressWindow {
        explicit Window(std::shared_ptr<ProgressRecord> r) : rec(std::move(r)) {}
        ~Window() override { rec->destroyed = true; }
        void SetTitle(std::string_view t) override { rec->title = t; }
        void SetItemText(int id, std::string_view text) override {
            if (id == 800)
                rec->status = text;
            if (id == 802)
                rec->percents.emplace_back(text);
        }
        bool IsOpen() const override { return !rec->destroyed; }
        void Destroy() override { rec->destroyed = true; }
        std::shared_ptr<ProgressRecord> rec;
    };
};

class OnlineTest : public ::testing::Test {
  protected:
    static constexpr int kSlot = 3;

    OnlineTest() : plc(Config()), app(shell, clock, settings) {
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        port->OpenPort();
        app.port.SetCurrentPort(std::move(p));
        app.folders.programFolder = dir.path().string();
        app.folders.userDataFolder = dir.File("user");
        owner = &ownerTag;
    }

    static sim::PlcConfig Config() {
        sim::PlcConfig c;
        c.modules[kSlot] = "V3.1";
        c.modules[5] = "V2.0";
        return c;
    }

    sim::ModuleState& Module(int slot = kSlot) { return *plc.Module(slot); }

    // Characters between STX and the checksum of every request sent.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& r : port->sent) {
            if (r.size() >= 4)
                out.emplace_back(r.begin() + 1, r.end() - 3);
        }
        return out;
    }

    platform::FakeClock clock;
    ProgressShell shell;
    MemorySettings settings;
    TempDir dir;
    sim::PlcSimulator plc;
    AppState app;
    sim::InProcessPort* port = nullptr;
    int ownerTag = 0;
    platform::WindowRef owner = nullptr;
};

}  // namespace velk::test
