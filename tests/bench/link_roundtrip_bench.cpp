// Round trips through CSerialPort to velk-plc-sim on a pty.
//   1. --fast: PLC-type exchanges per second (the stack's own overhead).
//   2. paced at 38400 baud 8N1: 400 block-sized exchanges (a 60-byte block
//      write and its 5-byte reply) against the wire time of the same bytes.
// Usage: link_roundtrip_bench [fast-count] [block-count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "app/app_state.h"
#include "bench_shell.h"
#include "link/transaction.h"
#include "port/serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string BlockWrite(int index, int count) {
    char head[16];
    std::snprintf(head, sizeof head, "z20022%s%02X3C", index + 1 < count ? "11" : "00",
                  index % 100);
    std::string chars = head;
    for (int i = 0; i < 60; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", (index * 7 + i) & 0xFF);
        chars += hex;
    }
    return chars;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int fastCount = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int blockCount = argc > 2 ? std::atoi(argv[2]) : 400;
    velk::EnsureQtCoreApplication();
    velk::bench::QuietShell shell;
    velk::platform::SteadyClock clock;
    velk::bench::NoSettings settings;

    for (bool fast : {true, false}) {
        velk::test::SimProcess sim(fast ? std::vector<std::string>{"--fast"}
                                        : std::vector<std::string>{});
        if (sim.Path().empty()) {
            std::fprintf(stderr, "velk-plc-sim did not start\n");
            return 1;
        }
        auto app = std::make_unique<velk::AppState>(shell, clock, settings);
        auto port = std::make_unique<velk::CSerialPort>(&settings);
        port->SetDevicePath(sim.Path());
        if (port->OpenPort() != 1) {
            std::fprintf(stderr, "cannot open %s\n", sim.Path().c_str());
            return 1;
        }
        app->port.SetCurrentPort(std::move(port));

        if (fast) {
            int failures = 0;
            auto t0 = Clock::now();
            for (int i = 0; i < fastCount; ++i)
                if (velk::Exchange(*app, nullptr, "j") != velk::LinkResult::Success)
                    ++failures;
            double s = Seconds(Clock::now() - t0);
            std::printf(
                "fast: %d PLC-type round trips in %.3f s = %.0f per second (%.1f us each)"
                ", %d failed\n",
                fastCount, s, fastCount / s, s * 1e6 / fastCount, failures);
        }

        long requestBytes = 0, replyBytes = 0;
        int failures = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < blockCount; ++i) {
            velk::BuildRequest(*app, BlockWrite(i, blockCount));
            requestBytes += app->linkBuffer.GetLength();
            velk::SendRequest(*app);
            int32_t dataLength = 0;
            if (velk::WaitReply(*app, nullptr, dataLength) != velk::LinkResult::Success)
                ++failures;
            replyBytes += app->linkBuffer.GetLength();
        }
        double s = Seconds(Clock::now() - t0);
        double wire = (requestBytes + replyBytes) * 10.0 / 38400.0;
        std::printf(
            "%s: %d block exchanges (%ld-byte requests, %ld-byte replies) in %.3f s; "
            "wire time at 38400 8N1 %.3f s; ratio %.3f, %d failed\n",
            fast ? "fast" : "paced", blockCount, requestBytes / blockCount, replyBytes / blockCount,
            s, wire, s / wire, failures);
    }
    return 0;
}
