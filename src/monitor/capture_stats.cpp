/*
 * Keeps one small row per monitored record and computes the figures from those rows when they are
 * asked for. Add places a record on the session's time line, gives it a segment and a group, and
 * counts the reason when no frame matches. Summary splits the rows by frame and by direction and
 * runs Group on each list, while RowsPerSecond bins the same rows by second. Both rely on rows_
 * staying in arrival order with times that never fall. The text functions at the end format such
 * figures for tables.
 */
#include "monitor/capture_stats.h"

#include <algorithm>
#include <cstdio>

#include "document/frame_record.h"

namespace velk {

namespace {

std::string Hex(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Needs at least one value, and reorders the vector it is given. {50, 10, 40, 20} has n / 2 = 2:
// the element there becomes 40, the largest before it is 20, and the result is 30.
double Median(std::vector<int64_t>& values) {
    const size_t n = values.size();
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     values.end());
    const double upper = static_cast<double>(values[n / 2]);
    if (n % 2 == 1)
        return upper;
    // nth_element leaves nothing larger in front of position n / 2, so the maximum of that part is
    // the other middle value and no full sort is needed.
    const double lower = static_cast<double>(
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2)));
    return (lower + upper) / 2;
}

}  // namespace

// Layouts without frames are treated as none, so matching is then reported as off. A row's group
// is an index into frameOfGroup_, not a frame number.
CaptureStats::CaptureStats(int moduleVersion, const FrameLayouts* layouts)
    : moduleVersion_(moduleVersion), layouts_(layouts && layouts->HasFrames() ? layouts : nullptr) {
    if (layouts_)
        for (const FrameLayouts::Layout& layout : layouts_->Layouts())
            frameOfGroup_.push_back(layout.frame);
}

// The module version, the layouts and frameOfGroup_ stay, so the object can take a new session at
// once.
void CaptureStats::Clear() {
    rows_.clear();
    ambiguous_ = 0;
    segment_ = 0;
    gaps_ = 0;
    gapPending_ = false;
    offset_ = 0;
    lastModuleMs_.reset();
    misses_.clear();
}

// The gap is counted at once, but the segment changes only with the next row: two marks in a row
// give two gaps and one new segment.
void CaptureStats::MarkGap() {
    ++gaps_;
    gapPending_ = true;
}

void CaptureStats::Add(const MonitorRecord& record) {
    Row row;
    row.size = record.RenderedLength();
    row.transmitted = record.Direction() == 1;
    if (Timed()) {
        const int64_t moduleMs = static_cast<int64_t>(record.TimeStamp()) * 10;
        // After 5000 ms, a stamp of 200 ms raises offset_ by 4800, so the new row also lands on
        // 5000. An equal stamp is no restart.
        if (lastModuleMs_ && moduleMs < *lastModuleMs_) {
            // The module's clock began again: the session goes on from the
            // row before, with no interval across.
            offset_ += *lastModuleMs_ - moduleMs;
            // Breaks the interval as a lost line does, but leaves gaps_ alone.
            gapPending_ = true;
        }
        // Holds the module's own time without offset_, since the next stamp is compared with that.
        lastModuleMs_ = moduleMs;
        row.timeMs = moduleMs + offset_;
    }
    // A gap before the first row separates nothing, so it is dropped here.
    if (gapPending_ && !rows_.empty())
        ++segment_;
    gapPending_ = false;
    row.segment = segment_;

    if (layouts_) {
        const FrameMatchResult result = MatchRecord(*layouts_, record, moduleVersion_);
        if (result.Matched()) {
            const auto at =
                std::find(frameOfGroup_.begin(), frameOfGroup_.end(), result.frames.front());
            // Summary uses this index unchecked, so the matched frame must be one the constructor
            // listed.
            row.group = static_cast<int>(at - frameOfGroup_.begin());
            if (result.frames.size() > 1)
                ++ambiguous_;
        } else {
            // The text is the key: rows with equal text share one counter.
            const std::string text = MissText(result, row.size);
            const auto at = std::find_if(misses_.begin(), misses_.end(),
                                         [&](const MissReason& m) { return m.text == text; });
            if (at == misses_.end())
                misses_.push_back({text, 1});
            else
                ++at->count;
        }
    }
    rows_.push_back(row);
}

// The reason without the row's own byte values, so that rows failing at the
// same place count as one reason.
std::string CaptureStats::MissText(const FrameMatchResult& result, int32_t count) const {
    const FrameMiss& miss = result.nearestMiss;
    if (miss.frame < 0)
        return "no frame of this direction";
    const std::string frame = "frame " + FrameLabel(layouts_->Document(), miss.frame);
    const FrameLayouts::Layout* layout = nullptr;
    for (const FrameLayouts::Layout& l : layouts_->Layouts())
        if (l.frame == miss.frame)
            layout = &l;
    if (!layout)
        return "no frame of this direction";
    const int32_t expected = static_cast<int32_t>(layout->bytes.size());
    // The number of matched bytes is also the index of the first that differs. If it lies past the
    // row or the layout, the length is the reason: 5 matched bytes of a 5-byte row against 8
    // expected give "shorter".
    const int32_t at = miss.matchedBytes;
    if (at < std::min(count, expected)) {
        const FrameLayouts::Byte& b = layout->bytes[static_cast<size_t>(at)];
        return std::string(b.part) + " byte " + std::to_string(b.position) + " is not " +
               Hex(b.value) + " (" + frame + ")";
    }
    return std::string(count < expected ? "shorter" : "longer") + " than the " +
           std::to_string(expected) + " bytes of " + frame;
}

// Expects the rows in arrival order. The pointers lead into rows_, so they hold only until a row
// is added or cleared.
GroupStats CaptureStats::Group(const std::vector<const Row*>& rows) const {
    GroupStats g;
    g.count = static_cast<int64_t>(rows.size());
    for (const Row* r : rows)
        g.bytes += r->size;
    if (rows.empty() || !Timed())
        return g;
    g.firstMs = rows.front()->timeMs;
    g.lastMs = rows.back()->timeMs;
    // Five rows over 2000 ms make four steps, so 2 rows a second. A single row, or rows all at one
    // time, get no rate, which also avoids dividing by zero.
    if (rows.size() > 1 && *g.lastMs > *g.firstMs)
        g.ratePerSecond = static_cast<double>(rows.size() - 1) * 1000.0 /
                          static_cast<double>(*g.lastMs - *g.firstMs);
    std::vector<int64_t> intervals;
    // Neighbours here may have rows of other groups between them; equal segments still mean that
    // no gap lies between.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i]->segment == rows[i - 1]->segment)
            intervals.push_back(rows[i]->timeMs - rows[i - 1]->timeMs);
    if (!intervals.empty()) {
        const auto [lo, hi] = std::minmax_element(intervals.begin(), intervals.end());
        IntervalSummary s;
        // lo and hi are read before Median runs, because it moves the elements they point to.
        s.minMs = static_cast<double>(*lo);
        s.maxMs = static_cast<double>(*hi);
        s.medianMs = Median(intervals);
        g.interval = s;
    }
    return g;
}

CaptureStatsSummary CaptureStats::Summary() const {
    CaptureStatsSummary s;
    s.rows = Rows();
    s.timed = Timed();
    s.matching = layouts_ != nullptr;
    s.ambiguous = ambiguous_;
    s.gaps = gaps_;
    // One list per frame, so a frame that never came still appears, with a count of 0.
    std::vector<std::vector<const Row*>> groups(frameOfGroup_.size());
    std::vector<const Row*> unmatched, transmitted, received;
    for (const Row& r : rows_) {
        (r.group >= 0 ? groups[static_cast<size_t>(r.group)] : unmatched).push_back(&r);
        (r.transmitted ? transmitted : received).push_back(&r);
    }
    for (size_t i = 0; i < frameOfGroup_.size(); ++i) {
        const FrameRecord record = FrameRecord::From(layouts_->Document(), frameOfGroup_[i]);
        s.frames.push_back({frameOfGroup_[i], record.Name(), record.Direction(), Group(groups[i])});
    }
    s.unmatched = Group(unmatched);
    s.transmitted = Group(transmitted);
    s.received = Group(received);
    s.misses = misses_;
    // Sorts the copy; misses_ keeps the order in which the reasons first came.
    std::stable_sort(s.misses.begin(), s.misses.end(),
                     [](const MissReason& a, const MissReason& b) {
                         return a.count != b.count ? a.count > b.count : a.text < b.text;
                     });
    return s;
}

RateSeries CaptureStats::RowsPerSecond() const {
    RateSeries series;
    if (rows_.empty() || !Timed())
        return series;
    series.startMs = rows_.front().timeMs;
    const int64_t last = rows_.back().timeMs;
    // The first and last rows hold the extreme times, so each row's bin is in range. From 500 to
    // 2600 ms gives 2100 / 1000 + 1 = 3 bins, and a row at 1500 falls in bin 1. Seconds without
    // rows stay 0.
    const size_t bins = static_cast<size_t>((last - series.startMs) / 1000 + 1);
    series.transmitted.assign(bins, 0);
    series.received.assign(bins, 0);
    for (const Row& r : rows_) {
        const size_t bin = static_cast<size_t>((r.timeMs - series.startMs) / 1000);
        ++(r.transmitted ? series.transmitted : series.received)[bin];
    }
    return series;
}

std::string FrameDirectionText(uint16_t direction) {
    return direction == 1 ? "Send" : direction == 2 ? "Receive" : "";
}

// Hours do not wrap at a day: 90000000 ms gives "25:00:00:000".
std::string SessionTimeText(std::optional<int64_t> ms) {
    if (!ms)
        return "-";
    const int64_t v = *ms;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d:%03d", static_cast<long long>(v / 3600000),
                  static_cast<int>(v / 60000 % 60), static_cast<int>(v / 1000 % 60),
                  static_cast<int>(v % 1000));
    return text;
}

std::string RateText(std::optional<double> perSecond) {
    if (!perSecond)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *perSecond);
    return text;
}

namespace {

std::string Ms(double v) {
    char text[32];
    // Time stamps count 10 ms, so only a median of two can hold a half.
    if (v == static_cast<double>(static_cast<int64_t>(v)))
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

// The order is minimum, median, maximum: intervals of 10, 20, 30 and 40 ms give "10/25/40".
std::string IntervalText(const std::optional<IntervalSummary>& interval) {
    if (!interval)
        return "-";
    return Ms(interval->minMs) + "/" + Ms(interval->medianMs) + "/" + Ms(interval->maxMs);
}

}  // namespace velk
