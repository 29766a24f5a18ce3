// A capture file from anywhere, read as the monitor's replay reads it; what
// it accepts is saved again and must read back the same.

#include <algorithm>
#include <memory>

#include "fuzz_target.h"
#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"

VELK_FUZZ_TARGET(capture) {
    using namespace velk;
    const CaptureReadResult first = ReadPcapng(data, size);
    if (first.status != CaptureReadStatus::Ok)
        return 0;
    auto store = std::make_unique<MonitorRecordStore>();
    for (const MonitorRecord& r : first.records) {
        FUZZ_CHECK(r.RenderedLength() <= MonitorRecord::kMaxData);
        if (!store->Add(r))
            break;
    }
    const std::vector<uint8_t> saved = BuildPcapng(*store, first.source);
    const CaptureReadResult second = ReadPcapng(saved.data(), saved.size());
    FUZZ_CHECK(second.status == CaptureReadStatus::Ok);
    FUZZ_CHECK(static_cast<int32_t>(second.records.size()) == store->GetCount());
    for (size_t i = 0; i < second.records.size(); ++i) {
        const MonitorRecord& a = first.records[i];
        const MonitorRecord& b = second.records[i];
        FUZZ_CHECK(a.RenderedLength() == b.RenderedLength());
        FUZZ_CHECK(std::equal(a.Data(), a.Data() + a.RenderedLength(), b.Data()));
    }
    return 0;
}
