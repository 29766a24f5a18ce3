// The lines of a --traffic-file: an entry it makes is one the monitor
// queue takes.

#include <optional>
#include <string>

#include "fuzz_target.h"
#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"

// Cuts the input at newlines and gives each line to ParseTrafficLine. A line may yield an entry,
// which is then range checked, be accepted without one, or be refused with an error text.
VELK_FUZZ_TARGET(traffic_line) {
    using namespace velk::sim;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at <= text.size()) {
        // Without a further newline, find returns npos and min cuts it to the text's size. For
        // "a\n" the lines are "a" and an empty one, then at becomes 3 and the loop ends.
        const size_t end = std::min(text.find('\n', at), text.size());
        std::optional<TrafficFileEntry> entry;
        std::string error;
        if (ParseTrafficLine(text.substr(at, end - at), entry, error)) {
            if (entry) {
                FUZZ_CHECK(entry->slot >= 0 && entry->slot < kSlotCount);
                FUZZ_CHECK(entry->channel == 232 || entry->channel == 422);
                FUZZ_CHECK(entry->frame.data.size() <= kMaxFrameData);
                FUZZ_CHECK(entry->frame.direction <= 1);
                FUZZ_CHECK(entry->frameNumber >= -1 && entry->frameNumber <= 63);
                // An end mark and a frame number exclude each other, so an entry with the mark
                // must have frameNumber -1.
                FUZZ_CHECK(!(entry->endMark && entry->frameNumber >= 0));
            }
        } else {
            FUZZ_CHECK(!error.empty());
        }
        at = end + 1;
    }
    return 0;
}
