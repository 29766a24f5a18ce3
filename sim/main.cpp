// velk-plc-sim: a simulated PLC with Velk I/F modules on a pseudo-terminal,
// an existing serial port or TCP.

#include <cstdio>
#include <string>
#include <vector>

#include "res/version.h"
#include "sim/plc_simulator.h"
#include "sim/serial_server.h"
#include "sim/sim_options.h"

namespace {
// Shared by the signal setup, the opening of the line and the serving loop; at file scope it
// outlives them all.
velk::sim::StopFlag g_stop = 0;
}  // namespace

// Exit status 2 means bad options, 1 a line that could not be opened or has gone away, 0 help,
// version or a normal stop.
int main(int argc, char** argv) {
    using namespace velk::sim;
    std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(args, options, error)) {
        std::fprintf(stderr, "velk-plc-sim: %s\nRun velk-plc-sim --help for its options.\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velk-plc-sim %s\n", velk::res::kVersion);
        return 0;
    }

    // Done before the line is opened, as OpenServerLine is already given the flag.
    CatchStopSignals(g_stop);

    PlcSimulator plc(options.plc);
    for (const Fault& f : options.faults)
        plc.AddFault(f);
    plc.SetFaultRate(options.faultRate, options.faultSeed);
    plc.Monitor().Apply(options.traffic);

    // Filled by position, so the order here must follow the fields of ServerOptions.
    const ServerOptions serving{!options.fast,   options.baud,     options.chunkGapMs,
                                options.verbose, options.linkPath, options.device,
                                options.listen};
    std::unique_ptr<ServerLine> line = OpenServerLine(serving, g_stop, error);
    if (!line) {
        std::fprintf(stderr, "velk-plc-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", line->Name().c_str());
    // stdout to a pipe is buffered; without the flush, a program waiting for the line's name would
    // not see it while the server runs.
    std::fflush(stdout);
    SerialServer server(plc, *line, serving);
    bool lineLasted = true;
    RunUntilStopped(g_stop, [&] { lineLasted = server.Serve(g_stop); });
    // Comes before the lineLasted test, so the counts are printed after a lost line too.
    if (options.faultRate > 0) {
        std::fprintf(stderr, "velk-plc-sim: %llu requests, spoiled at random:",
                     static_cast<unsigned long long>(plc.RequestCount()));
        for (const auto& [kind, n] : plc.RandomFaultCounts())
            std::fprintf(stderr, " %s %llu", FaultKindName(kind),
                         static_cast<unsigned long long>(n));
        std::fprintf(stderr, "\n");
    }
    if (!lineLasted) {
        std::fprintf(stderr, "velk-plc-sim: %s has gone away\n", line->Name().c_str());
        return 1;
    }
    return 0;
}
