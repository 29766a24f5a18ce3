#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "link/transaction.h"
#include "platform/clock.h"
#include "res/control_ids.h"
#include "res/menu.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"

namespace velk::test {

// A shell that also keeps a record of every progress window after the
// engine destroyed it.
struct ProgressRecord {
    std::string title;
    std::string status;
    std::vector<std::string> percents;
    // How many requests had gone out when each percent was shown.
    std::vector<size_t> requestsAtPercent;
    bool destroyed = false;
    int* cancelFlag = nullptr;
};

class ProgressShell : public RecordingShell {
  public:
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override {
        records.push_back(std::make_shared<ProgressRecord>());
        records.back()->cancelFlag = cancelFlag;
        return std::make_unique<Window>(records.back(), requestsSent);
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
    // The requests sent so far (set by the fixture).
    std::function<size_t()> requestsSent;

  private:
    struct Window : platform::ProgressWindow {
        Window(std::shared_ptr<ProgressRecord> r, std::function<size_t()> sent)
            : rec(std::move(r)), requestsSent(std::move(sent)) {}
        ~Window() override { rec->destroyed = true; }
        void SetTitle(std::string_view t) override { rec->title = t; }
        void SetItemText(int id, std::string_view text) override {
            if (id == progress_id::kStatus)
                rec->status = text;
            if (id == progress_id::kRate) {
                rec->percents.emplace_back(text);
                rec->requestsAtPercent.push_back(requestsSent ? requestsSent() : 0);
            }
        }
        bool IsOpen() const override { return !rec->destroyed; }
        void Destroy() override { rec->destroyed = true; }
        std::shared_ptr<ProgressRecord> rec;
        std::function<size_t()> requestsSent;
    };
};

// A link session wired to an in-process simulated PLC on a fake clock.
class LinkFixture : public ::testing::Test {
  protected:
    static sim::PlcConfig DefaultPlc() {
        sim::PlcConfig c;
        c.modules = {{0, "V3.1"}, {3, "V2.0"}, {10, "V3.1"}, {55, "V1.2"}};
        return c;
    }

    // A module in slot 3 (V3.1) and one in slot 5 (V2.0).
    static sim::PlcConfig TwoModulePlc() {
        sim::PlcConfig c;
        c.modules[kSlot] = "V3.1";
        c.modules[5] = "V2.0";
        return c;
    }

    static constexpr int kSlot = 3;

    explicit LinkFixture(const sim::PlcConfig& config = DefaultPlc()) : plc(config) {
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
        link.OpenPort();
        shell.requestsSent = [this] { return port->sent.size(); };
        // As the editor: a peer that does not answer gives the Port command back.
        link.onNoAnswer = [this](platform::WindowRef w) {
            shell.EnableMenuCommand(w, kPortCommand, true);
        };
    }

    static constexpr int kPortCommand = res::cmd::kPort;

    // The characters of the LinkBuffer as text (framing bytes included).
    std::string LinkText() const {
        return std::string(reinterpret_cast<const char*>(link.linkBuffer.Data()),
                           static_cast<size_t>(link.linkBuffer.GetLength()));
    }
    std::string SentText(size_t i) const {
        return std::string(port->sent.at(i).begin(), port->sent.at(i).end());
    }
    static std::string Framed(const std::string& chars) {
        unsigned sum = 0;
        for (unsigned char c : chars)
            sum += c;
        char cs[3];
        std::snprintf(cs, sizeof cs, "%02X", sum & 0xFF);
        return "\x02" + chars + cs + "\x03";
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

    ProgressShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    LinkSession link{shell, clock};
    sim::PlcSimulator plc;
    sim::InProcessPort* port = nullptr;
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;
};

}  // namespace velk::test
