#pragma once

// Statistics of monitored rows: how often each frame of a document came, how
// many bytes, when, at what rate and with what spacing; the same for the
// rows no frame names and for each direction; and, for those rows, why the
// nearest frame did not match, counted. velk-frame stats and the monitor's
// Statistics view both show this.
//
// Times are the module's time stamps (10 ms units), which only modules of
// version 3 and later send: for older ones every time is unknown. A row
// that matches several frames counts for the first of them (and once as
// ambiguous), so the frames' counts and the unmatched count add up to the
// rows. Intervals run between consecutive rows of one group; none spans a
// lost line (MarkGap) or a time stamp that went back (a module that
// restarted): the session's time then goes on from the last row before it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_matcher.h"
#include "monitor/monitor_record.h"
#include "monitor/record_match.h"

namespace velk {

struct IntervalSummary {
    double minMs = 0, medianMs = 0, maxMs = 0;

    bool operator==(const IntervalSummary&) const = default;
};

struct GroupStats {
    int64_t count = 0;
    int64_t bytes = 0;
    // Session times in ms; empty when the rows carry none (or there are none).
    std::optional<int64_t> firstMs, lastMs;
    // Rows a second between the first and the last: (count - 1) / (last - first).
    std::optional<double> ratePerSecond;
    // Of the intervals between consecutive rows; empty when there is none.
    std::optional<IntervalSummary> interval;
};

struct FrameStats {
    int frame = 0;           // as the frame list numbers it
    std::string name;        // the document's bytes
    uint16_t direction = 0;  // the frame's: 1 send, 2 receive
    GroupStats stats;
};

struct MissReason {
    std::string text;  // "header byte 1 is not 0x02 (frame 1 POLL)"
    int64_t count = 0;

    bool operator==(const MissReason&) const = default;
};

struct CaptureStatsSummary {
    int64_t rows = 0;
    bool timed = false;              // the rows carry the module's time stamps
    bool matching = false;           // a document's frames named the rows
    int64_t ambiguous = 0;           // rows more than one frame matched
    int64_t gaps = 0;                // lost lines between rows
    std::vector<FrameStats> frames;  // every defined frame, in document order
    GroupStats unmatched;            // every row when nothing matched them
    GroupStats transmitted, received;
    std::vector<MissReason> misses;  // most frequent first, then by text
};

// Rows a second over the session, per direction: bin i counts the rows of
// session seconds [startMs + 1000 i, startMs + 1000 (i + 1)).
struct RateSeries {
    int64_t startMs = 0;
    std::vector<int> transmitted, received;
};

class CaptureStats {
  public:
    // layouts: the frames that name the rows (null: none); it must outlive
    // this object. moduleVersion decides time stamps and directions.
    explicit CaptureStats(int moduleVersion, const FrameLayouts* layouts = nullptr);

    void Add(const MonitorRecord& record);
    // The line was lost (and came back) between the last row and the next.
    void MarkGap();
    void Clear();

    int64_t Rows() const { return static_cast<int64_t>(rows_.size()); }
    bool Timed() const { return moduleVersion_ >= 3; }
    CaptureStatsSummary Summary() const;
    RateSeries RowsPerSecond() const;

  private:
    struct Row {
        int64_t timeMs = 0;   // session time
        int32_t segment = 0;  // rows of one segment have no gap between them
        int32_t size = 0;
        bool transmitted = false;
        int group = -1;  // index into frames, -1 unmatched
    };

    GroupStats Group(const std::vector<const Row*>& rows) const;
    std::string MissText(const FrameMatchResult& result, int32_t count) const;

    int moduleVersion_;
    const FrameLayouts* layouts_;
    std::vector<Row> rows_;
    std::vector<int> frameOfGroup_;  // defined frames in document order
    int64_t ambiguous_ = 0;
    int32_t segment_ = 0;
    int64_t gaps_ = 0;
    bool gapPending_ = false;
    // Session time = module time + offset_.
    int64_t offset_ = 0;
    std::optional<int64_t> lastModuleMs_;
    std::vector<MissReason> misses_;
};

// The texts the tables show: "Send"/"Receive" of a frame's direction (empty
// for none); a session time as "00:01:02:340"; a rate ("12.5"), an interval
// ("120"), "-" for a value that is not known.
std::string FrameDirectionText(uint16_t direction);
std::string SessionTimeText(std::optional<int64_t> ms);
std::string RateText(std::optional<double> perSecond);
std::string IntervalText(const std::optional<IntervalSummary>& interval);

}  // namespace velk
