// What one exchange costs the client in system calls, through CSerialPort to
// velk-plc-sim --fast: the request's write, one wait, the reply's read. A
// poll before the reply could have come, or one from the write path, shows
// up here.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "e2e/link/sim_process.h"
#include "link/link_session.h"
#include "link/transaction.h"
#include "port/serial_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"
#include "support/core/syscall_counter.h"

namespace velk::test {
namespace {

class ExchangeCost : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{"--fast"});
        ASSERT_FALSE(sim->Path().empty()) << "velk-plc-sim did not start";
        link = std::make_unique<LinkSession>(shell, clock);
        auto p = std::make_unique<CSerialPort>(&settings);
        p->SetDevicePath(sim->Path());
        link->port.SetCurrentPort(std::move(p));
        ASSERT_EQ(link->OpenPort(), 1);
    }

    struct Cost {
        int64_t calls, polls;
        bool operator<(const Cost& o) const {
            return std::tie(calls, polls) < std::tie(o.calls, o.polls);
        }
    };
    // The cost most exchanges of kind chars had, and how many had it.
    std::pair<Cost, int> UsualCost(const char* chars, int exchanges) {
        std::map<Cost, int> seen;
        for (int i = 0; i < exchanges; ++i) {
            SyscallCounter counter;
            EXPECT_EQ(Exchange(*link, nullptr, chars), LinkResult::Success);
            ++seen[{counter.Calls(), counter.Polls()}];
        }
        return *std::max_element(seen.begin(), seen.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
    }

    RecordingShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LinkSession> link;
};

TEST_F(ExchangeCost, AnExchangeIsAWriteAWaitAndARead) {
    ASSERT_EQ(Exchange(*link, nullptr, "j"), LinkResult::Success);  // settled after the open
    // The usual case, not every case: on a loaded machine a reply may come in two reads.
    for (const char* chars : {"j", "yCFF", "rs0004000C"}) {
        auto [cost, count] = UsualCost(chars, 100);
        EXPECT_EQ(cost.calls, 3) << chars;
        EXPECT_EQ(cost.polls, 1) << chars;
        EXPECT_GE(count, 60) << chars;
    }
}

}  // namespace
}  // namespace velk::test
