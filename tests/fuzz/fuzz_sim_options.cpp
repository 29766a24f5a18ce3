// velk-plc-sim's command line, one word a line (options that read files left
// out): what it accepts stays within the ranges the simulator relies on.

#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sim/listen_address.h"
#include "sim/module_flash.h"
#include "sim/sim_options.h"

// The input becomes a word list for ParseSimOptions, and the outcome decides what is checked. A
// refusal must carry an error text, and a request for help or version ends the run there.
// Otherwise the accepted options are held to fixed ranges and to each other, as when a traffic
// generator has to fit the module in its slot.
VELK_FUZZ_TARGET(sim_options) {
    using namespace velk::sim;
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    // The last word has no newline to close it, so it is added here. Empty input therefore gives
    // one empty word, and "a\n" gives "a" and an empty word.
    words.push_back(word);
    // Matching is by prefix, so "--traffic-f" covers both --traffic-file and --traffic-frames. One
    // such word drops the whole input.
    for (const std::string& w : words)
        if (w.rfind("--config", 0) == 0 || w.rfind("--traffic-f", 0) == 0)
            return 0;  // they read files: their text is fuzz_frame_traffic_option's
    SimOptions o;
    std::string error;
    if (!ParseSimOptions(words, o, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    if (o.help || o.version)
        return 0;
    FUZZ_CHECK(!o.plc.modules.empty());
    for (const auto& [slot, version] : o.plc.modules) {
        FUZZ_CHECK(slot >= 0 && slot < kSlotCount);
        FUZZ_CHECK(!version.empty() && version.size() <= 100);
    }
    FUZZ_CHECK(o.baud >= 300 && o.baud <= 4000000);
    FUZZ_CHECK(o.chunkGapMs >= 0 && o.chunkGapMs <= 10000);
    FUZZ_CHECK(o.faultRate >= 0 && o.faultRate <= 1);
    FUZZ_CHECK(o.plc.modeSwitch >= 0 && o.plc.modeSwitch <= 15);
    for (const Fault& f : o.faults) {
        FUZZ_CHECK(f.count >= -1);
        FUZZ_CHECK(f.value >= 0 && f.value <= 100000);
        // Only a Nak fault has to fit in one byte; the other kinds may go up to the 100000 checked
        // above.
        FUZZ_CHECK(f.kind != FaultKind::Nak || f.value <= 0xFF);
    }
    for (const TrafficSpec& t : o.traffic.generators) {
        // A generator must name a configured slot; without that, the at() below would throw
        // instead of reporting a failed check.
        FUZZ_CHECK(o.plc.modules.count(t.slot) == 1);
        FUZZ_CHECK(t.channel == 232 || t.channel == 422);
        FUZZ_CHECK(t.minSize >= 0 && t.minSize <= t.maxSize);
        // The largest frame depends on the major version of the module in that slot, so there is
        // no single limit to compare with.
        FUZZ_CHECK(static_cast<size_t>(t.maxSize) <=
                   MaxMonitoredFrame(MajorVersion(o.plc.modules.at(t.slot))));
        FUZZ_CHECK(t.ratePerSecond > 0 && t.ratePerSecond <= 10000);
    }
    // An accepted listen address must parse again on its own, and it excludes both a device and a
    // link path.
    if (!o.listen.empty()) {
        ListenAddress a;
        FUZZ_CHECK(ParseListenAddress(o.listen, a, error));
        FUZZ_CHECK(a.port >= 0 && a.port <= 65535);
        FUZZ_CHECK(o.device.empty() && o.linkPath.empty());
    }
    return 0;
}
