// Statistics of monitored rows from a table of rows: per frame, unmatched,
// per direction, the nearest misses counted, gaps and a module clock that
// began again, a module without time stamps.

#include "monitor/capture_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/frame_expectation.h"
#include "monitor/line_recovery.h"
#include "support/core/frame_builder.h"

namespace velk::test {
namespace {

// Frame 1 POLL sends 05 'A' 'B' 03; frames 2 ACK and 3 ACK2 receive 06 (one
// byte string, both); frame 4 DATA receives 02, two bytes, 03.
Image Document() {
    // The constant AB is the segment that lets a row fail on its content, while the two free bytes
    // of DATA let it fail only on length or framing.
    const SegmentSpec ab{SegmentType::ConstAscii, "AB", 2};
    const SegmentSpec two{SegmentType::ArrayNone, "RD1", 2};
    return DocumentOf(
        {{1, {.name = "POLL", .direction = 1, .header = {0x05}, .segments = {ab}, .tail = {0x03}}},
         {2, {.name = "ACK", .direction = 2, .header = {0x06}}},
         {3, {.name = "ACK2", .direction = 2, .header = {0x06}}},
         {4,
          {.name = "DATA", .direction = 2, .header = {0x02}, .segments = {two}, .tail = {0x03}}}});
}

struct Row {
    // Rows use 1 for sent and 0 for received, whereas the frames of the document use 1 and 2. A
    // row with 0 is therefore tried against frames with direction 2.
    uint16_t direction;
    uint32_t stamp;  // 10 ms
    std::vector<uint8_t> bytes;
};

// The bytes are copied without a length check, so a row must fit the record's data area.
MonitorRecord Record(const Row& row) {
    MonitorRecord r;
    r.SetDirection(row.direction);
    r.SetMode(3);
    r.SetTimeStamp(row.stamp);
    r.SetSize(static_cast<uint16_t>(row.bytes.size()));
    std::copy(row.bytes.begin(), row.bytes.end(), r.Data());
    return r;
}

// The stamps are chosen so that the expected times can be worked out by hand: stamp 5 is 50 ms,
// stamp 400 is 4000 ms. The tests of the statistics and of the expected frames share this table,
// so a changed row alters the results of both.
const std::vector<Row> kRows = {
    {1, 0, {0x05, 0x41, 0x42, 0x03}},    // POLL
    {0, 5, {0x06}},                      // ACK and ACK2
    {1, 100, {0x05, 0x41, 0x42, 0x03}},  // POLL
    {0, 110, {0x02, 0x11, 0x22, 0x03}},  // DATA
    {1, 300, {0x05, 0x41, 0x43, 0x03}},  // none: the constant
    {0, 310, {0x02, 0x11}},              // none: too short for DATA
    {1, 400, {0x05, 0x41, 0x42, 0x03}},  // POLL
};

struct Expected {
    const char* what;
    int64_t count, bytes;
    // Empty when the group has no timed row. A single row has a first and last time but neither
    // rate nor interval, as there is no span to measure.
    std::optional<int64_t> first, last;
    std::optional<double> rate;
    std::optional<IntervalSummary> interval;
};

void ExpectGroup(const GroupStats& g, const Expected& e) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(g.count, e.count);
    EXPECT_EQ(g.bytes, e.bytes);
    EXPECT_EQ(g.firstMs, e.first);
    EXPECT_EQ(g.lastMs, e.last);
    // Stops here if only one side has a rate, so that neither optional is read while empty.
    ASSERT_EQ(g.ratePerSecond.has_value(), e.rate.has_value());
    if (e.rate) {
        EXPECT_DOUBLE_EQ(*g.ratePerSecond, *e.rate);
    }
    EXPECT_EQ(g.interval, e.interval);
}

TEST(CaptureStats, FramesUnmatchedDirectionsAndMisses) {
    const Image doc = Document();
    const FrameLayouts layouts(doc);
    CaptureStats stats(3, &layouts);
    for (const Row& row : kRows)
        stats.Add(Record(row));
    const CaptureStatsSummary s = stats.Summary();
    EXPECT_EQ(s.rows, 7);
    EXPECT_TRUE(s.timed);
    EXPECT_TRUE(s.matching);
    // The single byte 06 fits ACK and ACK2. It is counted once, for the first of them, which
    // leaves ACK2 at 0 and keeps the sum below equal to the number of rows.
    EXPECT_EQ(s.ambiguous, 1);
    ASSERT_EQ(s.frames.size(), 4u);
    const std::vector<std::tuple<int, std::string, uint16_t>> frames = {
        {1, "POLL", 1}, {2, "ACK", 2}, {3, "ACK2", 2}, {4, "DATA", 2}};
    int64_t sum = s.unmatched.count;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(std::tie(s.frames[i].frame, s.frames[i].name, s.frames[i].direction),
                  std::tie(std::get<0>(frames[i]), std::get<1>(frames[i]), std::get<2>(frames[i])));
        sum += s.frames[i].stats.count;
    }
    EXPECT_EQ(sum, s.rows) << "every row counts once";

    // The rate is the number of intervals over the time from first to last: POLL has rows at 0,
    // 1000 and 4000 ms, so 2 / 4 s = 0.5. The middle value of an interval summary is the median,
    // not the mean: the sent rows lie 1000, 2000 and 1000 ms apart, which gives 1000 where the
    // mean would be 1333.
    const std::vector<std::pair<const GroupStats*, Expected>> table = {
        {&s.frames[0].stats, {"POLL", 3, 12, 0, 4000, 0.5, IntervalSummary{1000, 2000, 3000}}},
        {&s.frames[1].stats, {"ACK", 1, 1, 50, 50, std::nullopt, std::nullopt}},
        {&s.frames[2].stats,
         {"ACK2", 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {&s.frames[3].stats, {"DATA", 1, 4, 1100, 1100, std::nullopt, std::nullopt}},
        {&s.unmatched, {"unmatched", 2, 6, 3000, 3100, 10.0, IntervalSummary{100, 100, 100}}},
        {&s.transmitted, {"transmitted", 4, 16, 0, 4000, 0.75, IntervalSummary{1000, 1000, 2000}}},
        {&s.received,
         {"received", 3, 7, 50, 3100, 2000.0 / 3050, IntervalSummary{1050, 1525, 2000}}},
    };
    for (const auto& [group, expected] : table)
        ExpectGroup(*group, expected);

    // Each row is explained by its nearest frame: the two received bytes begin like DATA, so the
    // reason names DATA and not ACK.
    EXPECT_EQ(s.misses, (std::vector<MissReason>{
                            {"segment 1 byte 2 is not 0x42 (frame 1 POLL)", 1},
                            {"shorter than the 4 bytes of frame 4 DATA", 1},
                        }));

    // One bucket holds one second from startMs. The sent rows at 0, 1000, 3000 and 4000 ms fill
    // buckets 0, 1, 3 and 4. Both directions have the same number of buckets, so the received
    // series ends with a 0.
    const RateSeries series = stats.RowsPerSecond();
    EXPECT_EQ(series.startMs, 0);
    EXPECT_EQ(series.transmitted, (std::vector<int>{1, 1, 0, 1, 1}));
    EXPECT_EQ(series.received, (std::vector<int>{1, 1, 0, 1, 0}));
}

// The same reason from rows whose bytes differ counts as one, most frequent
// first; a row of a direction no frame has says so.
TEST(CaptureStats, MissesCountByPlaceNotByValue) {
    const Image doc = Document();
    const FrameLayouts layouts(doc);
    CaptureStats stats(3, &layouts);
    // Three different wrong values at the same place must add up to one reason with a count of 3,
    // which works because the text names the expected byte and not the one received.
    for (uint8_t wrong : {0x44, 0x45, 0x46})
        stats.Add(Record({1, 0, {0x05, 0x41, wrong, 0x03}}));
    // One byte more than POLL has: a frame must cover the whole row, not just its beginning.
    stats.Add(Record({1, 0, {0x05, 0x41, 0x42, 0x03, 0x00}}));
    // The document has only a frame to send, so a received row has nothing to be compared with.
    const Image onlySend = DocumentOf({{1, {.name = "POLL", .direction = 1, .header = {0x05}}}});
    const FrameLayouts sendLayouts(onlySend);
    CaptureStats other(3, &sendLayouts);
    other.Add(Record({0, 0, {0x06}}));
    EXPECT_EQ(stats.Summary().misses,
              (std::vector<MissReason>{{"segment 1 byte 2 is not 0x42 (frame 1 POLL)", 3},
                                       {"longer than the 4 bytes of frame 1 POLL", 1}}));
    EXPECT_EQ(other.Summary().misses, (std::vector<MissReason>{{"no frame of this direction", 1}}));
}

// No interval spans a lost line or a module clock that began again; the
// session's time goes on from the row before.
TEST(CaptureStats, GapsAndARestartedClockBreakTheIntervals) {
    struct Case {
        const char* what;
        std::vector<uint32_t> before, after;  // stamps around the gap
        bool markGap;
        int64_t gaps, last;
        IntervalSummary interval;
    };
    // In the first case the clock runs on: the last row is at 6000 ms, and the 4000 ms across the
    // gap are not an interval. In the second the stamp falls from 100 to 10, so that row is placed
    // at 1000 ms, where the row before it was, and the next at 2000. The third has no marked gap,
    // yet the falling stamp alone breaks the interval: 160 is 1500 ms after 10, so the last row is
    // at 2500 and the median of 1000 and 1500 is 1250.
    const std::vector<Case> cases = {
        {"a lost line, the module's clock running on",
         {0, 100},
         {500, 600},
         true,
         1,
         6000,
         {1000, 1000, 1000}},
        {"a lost line and a restarted module",
         {0, 100},
         {10, 110},
         true,
         1,
         2000,
         {1000, 1000, 1000}},
        {"a restarted module without a lost line",
         {0, 100},
         {10, 160},
         false,
         0,
         2500,
         {1000, 1250, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStats stats(3);
        for (uint32_t t : c.before)
            stats.Add(Record({1, t, {0x01}}));
        // The mark has to come between the two groups of rows, since it breaks the interval to the
        // next row added.
        if (c.markGap)
            stats.MarkGap();
        for (uint32_t t : c.after)
            stats.Add(Record({1, t, {0x01}}));
        const CaptureStatsSummary s = stats.Summary();
        EXPECT_EQ(s.gaps, c.gaps);
        EXPECT_FALSE(s.matching);
        EXPECT_TRUE(s.frames.empty());
        EXPECT_EQ(s.unmatched.count, 4) << "without a document every row is unmatched";
        EXPECT_EQ(s.transmitted.firstMs, 0);
        EXPECT_EQ(s.transmitted.lastMs, c.last);
        EXPECT_EQ(s.transmitted.interval, c.interval);
    }
}

// A module before V3 sends no time stamps and no direction: counts and
// bytes only, every frame tried, nothing to plot.
TEST(CaptureStats, AModuleWithoutTimeStampsGivesCountsOnly) {
    const Image doc = Document();
    const FrameLayouts layouts(doc);
    // The 2 in place of 3 is what switches off times and directions; the records themselves are
    // built as in the other tests.
    CaptureStats stats(2, &layouts);
    stats.Add(Record({0, 0, {0x05, 0x41, 0x42, 0x03}}));
    stats.Add(Record({0, 0, {0x05, 0x41, 0x42, 0x03}}));
    const CaptureStatsSummary s = stats.Summary();
    EXPECT_FALSE(s.timed);
    // POLL is a frame to send and the rows carry direction 0, so it could not match if the
    // direction were compared.
    ExpectGroup(s.frames[0].stats,
                {"POLL", 2, 8, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // Direction 0 still counts as received in the totals.
    EXPECT_EQ(s.received.count, 2);
    EXPECT_TRUE(stats.RowsPerSecond().transmitted.empty());
    stats.Clear();
    EXPECT_EQ(stats.Summary().rows, 0);
    // Clear resets the counts but keeps the layouts, so the frames are still listed.
    EXPECT_EQ(stats.Summary().frames[0].stats.count, 0);
}

TEST(CaptureStats, Texts) {
    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms. Hours run on past 24 and do not turn into days.
    EXPECT_EQ(SessionTimeText(3723456), "01:02:03:456");
    EXPECT_EQ(SessionTimeText(90000000), "25:00:00:000");
    EXPECT_EQ(SessionTimeText(std::nullopt), "-");
    EXPECT_EQ(RateText(2.0 / 3), "0.67");
    EXPECT_EQ(RateText(std::nullopt), "-");
    EXPECT_EQ(IntervalText(IntervalSummary{100, 1525, 2000}), "100/1525/2000");
    // A median between two whole values keeps its fraction; whole values are shown without one.
    EXPECT_EQ(IntervalText(IntervalSummary{10, 15.5, 20}), "10/15.5/20");
    EXPECT_EQ(IntervalText(std::nullopt), "-");
    EXPECT_EQ(FrameDirectionText(1), "Send");
    EXPECT_EQ(FrameDirectionText(2), "Receive");
    EXPECT_EQ(FrameDirectionText(0), "");
}

// Expected frames are seen in order; rows between them do not matter, a row
// that matches two frames is either; a name the document lacks is found.
TEST(FrameExpectation, SeesTheNamesInOrder) {
    const Image doc = Document();
    const FrameLayouts layouts(doc);
    struct Case {
        std::vector<std::string> names;
        size_t seen;  // after kRows
        std::string next;
    };
    // Each row can meet only the name that is next. The byte 06 counts as ACK2 in the second case,
    // as it fits both names. In the third the ACK row comes before DATA, so it is no longer there
    // to be seen. kRows has three POLL rows, so a fourth stays open. An empty list is done from
    // the start.
    const std::vector<Case> cases = {
        {{"POLL", "DATA", "POLL"}, 3, ""},
        {{"ACK2", "POLL"}, 2, ""},
        {{"DATA", "ACK"}, 1, "ACK"},
        {{"POLL", "POLL", "POLL", "POLL"}, 3, "POLL"},
        {{}, 0, ""},
    };
    for (const Case& c : cases) {
        FrameExpectation expect(doc, c.names);
        EXPECT_EQ(expect.UnknownName(), std::nullopt);
        for (const Row& row : kRows)
            expect.See(MatchRecord(layouts, Record(row), 3));
        EXPECT_EQ(expect.Seen(), c.seen) << ::testing::PrintToString(c.names);
        EXPECT_EQ(expect.NextName(), c.next);
        EXPECT_EQ(expect.Done(), c.next.empty());
    }
    // Names are compared with regard to case, and the first unknown one is returned, hence "poll"
    // and not "NONE".
    EXPECT_EQ(FrameExpectation(doc, {"POLL", "poll", "NONE"}).UnknownName(), "poll");
}

TEST(LineRecovery, TriesEverySecondThenEveryFiveAndSaysWhen) {
    // The tries 0 to 9 wait one second each; from the tenth on it is five.
    const std::vector<std::pair<int, int>> delays = {{0, 1000}, {9, 1000}, {10, 5000}, {50, 5000}};
    for (const auto& [tries, ms] : delays)
        EXPECT_EQ(ReconnectDelayMs(tries), ms) << tries;
    PollResult timedOut;
    timedOut.outcome = PollOutcome::Failed;
    timedOut.link = LinkResult::NoResponse;
    // Copies the failed poll so that only the link result differs. A bad checksum means bytes
    // still arrive, so it is not a lost line, and neither is a default result.
    PollResult badChecksum = timedOut;
    badChecksum.link = LinkResult::BadChecksum;
    EXPECT_TRUE(IsLineLoss(timedOut));
    EXPECT_FALSE(IsLineLoss(badChecksum));
    EXPECT_FALSE(IsLineLoss(PollResult{}));
    EXPECT_EQ(LineLostText("21:04:05"), "line lost at 21:04:05; reconnecting");
    EXPECT_EQ(ReconnectedText("21:04:12"), "reconnected at 21:04:12");
    EXPECT_EQ(GapText("21:04:05", "21:04:12"), "line lost at 21:04:05; reconnected at 21:04:12");
    // Only the length is checked, as the local time shown for 0 depends on the time zone of the
    // machine.
    EXPECT_EQ(ClockTimeText(0).size(), 8u);
}

}  // namespace
}  // namespace velk::test
