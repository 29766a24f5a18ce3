// A monitored frame as its hex text arrives from a module, decoded as the
// poll decodes it, then shown, exported as CSV and kept as a capture.

#include <algorithm>
#include <memory>

#include "fuzz_target.h"
#include "link/packet_buffer.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "monitor/monitor_record.h"
#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"

VELK_FUZZ_TARGET(monitor_record) {
    using namespace velk;
    if (size < 1)
        return 0;
    const int version = (data[0] & 1) ? 3 : 2;
    const bool hex = (data[0] & 2) != 0;
    // The poll's accumulator: at most 5120 characters of hex text.
    PacketBuffer text(5120);
    text.AppendBytes(data + 1, static_cast<int32_t>(std::min<size_t>(size - 1, 5120)));
    MonitorRecord record;
    if (!DecoderForVersion(version)(text, record))
        return 0;
    FUZZ_CHECK(record.RenderedLength() <= MonitorRecord::kMaxData);

    auto store = std::make_unique<MonitorRecordStore>();
    FUZZ_CHECK(store->Add(record));
    for (int column = kColumnDirection; column <= kColumnData; ++column)
        GetCellText(store->Get(0), column, version, hex);
    const std::vector<uint8_t> csv = BuildMonitorCsv(*store, version, hex);
    FUZZ_CHECK(!csv.empty() && csv.back() == 0x00);

    // A capture of the row reads back as the same frame bytes.
    const std::vector<uint8_t> capture = BuildPcapng(*store, CaptureSource{0, 232, version});
    const CaptureReadResult back = ReadPcapng(capture.data(), capture.size());
    FUZZ_CHECK(back.status == CaptureReadStatus::Ok);
    FUZZ_CHECK(back.records.size() == 1);
    const MonitorRecord& again = back.records[0];
    FUZZ_CHECK(again.RenderedLength() == record.RenderedLength());
    FUZZ_CHECK(std::equal(record.Data(), record.Data() + record.RenderedLength(), again.Data()));
    return 0;
}
