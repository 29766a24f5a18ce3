// Request bytes from a client into the simulated PLC: every reply it gives
// stays within the link's limits.

#include "fuzz_target.h"
#include "sim/plc_simulator.h"

VELK_FUZZ_TARGET(sim_request) {
    using namespace velk::sim;
    PlcConfig config;
    config.modules = {{0, "V3.1"}, {3, "V2.0"}, {55, "V3.1"}};
    config.redundant = size > 0 && (data[0] & 1);
    PlcSimulator plc(config);
    // Fed in two parts, so a request may straddle the reads.
    const size_t half = size / 2;
    for (const auto& part : {std::pair{data, half}, std::pair{data + half, size - half}}) {
        for (const Reply& reply : plc.Feed(part.first, part.second)) {
            size_t bytes = 0;
            for (const auto& chunk : reply.chunks)
                bytes += chunk.size();
            FUZZ_CHECK(bytes < 4096);
        }
    }
    return 0;
}
