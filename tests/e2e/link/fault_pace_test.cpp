// A fault of velk-plc-sim means one thing at any pace: the pieces it shapes
// reach the client as they are, paced at 38400 baud or --fast.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/link/sim_process.h"
#include "link/link_session.h"
#include "link/transaction.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"

namespace velk::test {
namespace {

struct PacedFault {
    const char* fault;
    LinkResult expected;
};

class FaultAtAnyPace : public ::testing::TestWithParam<std::tuple<PacedFault, bool>> {};

TEST_P(FaultAtAnyPace, GivesTheSameResult) {
    const auto [c, fast] = GetParam();
    // A gap long enough that a loaded machine still reads a chunk on its own.
    std::vector<std::string> args{"--fault", c.fault, "--chunk-gap", "25"};
    if (fast)
        args.push_back("--fast");
    SimProcess sim(args);
    ASSERT_FALSE(sim.Path().empty()) << "velk-plc-sim did not start";
    RecordingShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    LinkSession link(shell, clock);
    auto p = std::make_unique<CSerialPort>(&settings);
    p->SetDevicePath(sim.Path());
    link.port.SetCurrentPort(std::move(p));
    ASSERT_EQ(link.OpenPort(), 1);
    EXPECT_EQ(Exchange(link, nullptr, "j"), c.expected) << c.fault;
    EXPECT_EQ(Exchange(link, nullptr, "j"), LinkResult::Success) << "in step again";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAtAnyPace,
    ::testing::Combine(::testing::Values(
                           // The 0x00 chunk is dropped, the reply after it stands.
                           PacedFault{"zero-chunk", LinkResult::Success},
                           // Bytes after the EOT in the same piece keep the reply open.
                           PacedFault{"after-eot", LinkResult::NoResponse},
                           PacedFault{"split:size=4", LinkResult::Success}),
                       ::testing::Bool()),
    [](const auto& p) {
        std::string name = std::get<0>(p.param).fault;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name + (std::get<1>(p.param) ? "_fast" : "_paced");
    });

}  // namespace
}  // namespace velk::test
