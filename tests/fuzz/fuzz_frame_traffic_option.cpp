// The text of --traffic-frames (no file is read): a path it finds, named
// again with file=PATH, is found again whole, commas, colons and all.

#include <string>

#include "fuzz_target.h"
#include "sim/frame_traffic.h"
#include "sim/plc_simulator.h"

VELK_FUZZ_TARGET(frame_traffic_option) {
    using namespace velk::sim;
    const std::string text(reinterpret_cast<const char*>(data), size);
    FrameTrafficSpec spec;
    std::string error;
    if (!ParseFrameTrafficText(text, spec, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!spec.path.empty());
    FUZZ_CHECK(spec.slot >= 0 && spec.slot < kSlotCount);
    FUZZ_CHECK(spec.channel == 232 || spec.channel == 422);
    FUZZ_CHECK(spec.ratePerSecond >= 0 && spec.ratePerSecond <= 10000);

    FrameTrafficSpec again;
    const std::string named = std::to_string(spec.slot) + ":" + std::to_string(spec.channel) +
                              ":seed=" + std::to_string(spec.seed) + ",file=" + spec.path;
    FUZZ_CHECK(ParseFrameTrafficText(named, again, error));
    FUZZ_CHECK(again.path == spec.path);
    FUZZ_CHECK(again.seed == spec.seed);
    return 0;
}
