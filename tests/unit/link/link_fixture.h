#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/link_session.h"
#include "link/transaction.h"
#include "platform/clock.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"

namespace velk::test {

// A link session wired to an in-process simulated PLC on a fake clock.
class LinkFixture : public ::testing::Test {
  protected:
    static sim::PlcConfig DefaultPlc() {
        sim::PlcConfig c;
        c.modules = {{0, "V3.1"}, {3, "V2.0"}, {10, "V3.1"}, {55, "V1.2"}};
        return c;
    }

    explicit LinkFixture(const sim::PlcConfig& config = DefaultPlc()) : plc(config) {
        auto p = std::make_unique<sim::InProcessPort>(plc, clock);
        port = p.get();
        link.port.SetCurrentPort(std::move(p));
        link.OpenPort();
        // As the editor: a peer that does not answer gives the Port command back.
        link.onNoAnswer = [this](platform::WindowRef w) {
            shell.EnableMenuCommand(w, kPortCommand, true);
        };
    }

    static constexpr int kPortCommand = 1103;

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

    RecordingShell shell;
    platform::FakeClock clock;
    MemorySettings settings;
    LinkSession link{shell, clock};
    sim::PlcSimulator plc;
    sim::InProcessPort* port = nullptr;
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;
};

}  // namespace velk::test
