// velk-plc-sim: a simulated PLC with Velk I/F modules on a pseudo-terminal.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "res/version.h"
#include "sim/plc_simulator.h"
#include "sim/pty_server.h"
#include "sim/sim_options.h"

namespace {
// The handler does nothing but set this flag, which is what a signal handler may safely write; Run
// is given it to know when to stop.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace velk::sim;
    std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(args, options, error)) {
        std::fprintf(stderr, "velk-plc-sim: %s\n(try --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velk-plc-sim %s\n", velk::res::kVersion);
        return 0;
    }

    struct sigaction sa {};
    // The flags stay zero, so SA_RESTART is off and a blocking system call returns on the signal
    // instead of resuming.
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Without this, writing to a closed pipe would end the process; now the write fails with an
    // error.
    std::signal(SIGPIPE, SIG_IGN);

    PlcSimulator plc(options.plc);
    for (const Fault& f : options.faults)
        plc.AddFault(f);
    plc.SetFaultRate(options.faultRate, options.faultSeed);
    plc.Monitor().Apply(options.traffic);

    PtyServer server(
        plc, {!options.fast, options.baud, options.chunkGapMs, options.verbose, options.linkPath});
    if (!server.Open(error)) {
        std::fprintf(stderr, "velk-plc-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.SlavePath().c_str());
    // Output to a pipe is buffered in full, so without the flush a program waiting for the path
    // would not see it while Run is working.
    std::fflush(stdout);
    server.Run(g_stop);
    // The tally goes to stderr, which leaves the path alone on stdout.
    if (options.faultRate > 0) {
        std::fprintf(stderr, "velk-plc-sim: %llu requests, spoiled at random:",
                     static_cast<unsigned long long>(plc.RequestCount()));
        for (const auto& [kind, n] : plc.RandomFaultCounts())
            std::fprintf(stderr, " %s %llu", FaultKindName(kind), static_cast<unsigned long long>(n));
        std::fprintf(stderr, "\n");
    }
    return 0;
}
