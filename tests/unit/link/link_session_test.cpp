/*
 * Checks that opening a link session puts its block size back to 60 whether there is no port, the
 * port refuses or the port opens.
 */
#include <gtest/gtest.h>

#include <memory>

#include "link/link_session.h"
#include "platform/clock.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/recording_shell.h"

namespace velk::test {
namespace {

TEST(LinkSession, OpenSetsTheBlockSizeWhetherOrNotThePortOpens) {
    RecordingShell shell;
    platform::FakeClock clock;
    sim::PlcSimulator plc;
    LinkSession link(shell, clock);

    // A value other than 60 is stored before each call, so a leftover 60 cannot pass for a reset.
    link.linkBlockSize = 5;
    EXPECT_EQ(link.OpenPort(), 0);  // no current port
    EXPECT_EQ(link.linkBlockSize, 60);

    auto port = std::make_unique<sim::InProcessPort>(plc, clock);
    port->failOpen = true;
    // The port moves into the session; this pointer is kept to change failOpen afterwards.
    sim::InProcessPort* raw = port.get();
    link.port.SetCurrentPort(std::move(port));
    link.linkBlockSize = 12;
    EXPECT_EQ(link.OpenPort(), 0);
    EXPECT_EQ(link.linkBlockSize, 60);

    raw->failOpen = false;
    link.linkBlockSize = 3;
    EXPECT_EQ(link.OpenPort(), 1);
    EXPECT_TRUE(raw->IsPortOpen());
    EXPECT_EQ(link.linkBlockSize, 60);
    link.port.SetCurrentPort(nullptr);
}

}  // namespace
}  // namespace velk::test
