#include "monitor/monitor_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "tests/unit/link/link_fixture.h"

namespace velk::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::MonitoredFrame;
using sim::RequestKind;

// Counts up from first and wraps at 256, so a lost or swapped chunk would show in the data.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

class MonitorPollTest : public LinkFixture {
  protected:
    // Without the shared clock, frames queued with no stamp of their own would not follow the time
    // that the test sets.
    MonitorPollTest() { plc.Monitor().SetClock(&clock); }

    PollResult Poll(uint8_t slot = 0, uint8_t channelCode = kMonitorChannel232) {
        // The tests treat slot 3 as holding a version-2 module, whose records are data without the
        // 12-byte head; other slots decode as version 3.
        MonitorTarget target{slot, channelCode, DecoderForVersion(slot == 3 ? 2 : 3)};
        return PollMonitor(link, owner, target, store);
    }
    // The characters of the requests sent since `from`, framing included.
    std::vector<std::string> SentSince(size_t from) const {
        std::vector<std::string> texts;
        for (size_t i = from; i < port->sent.size(); ++i)
            texts.push_back(SentText(i));
        return texts;
    }
    // Replaces the module's answer to monitor requests.
    void AnswerMonitorWith(std::function<sim::Response(const sim::Request&)> answer) {
        // The former handler is captured by value, so z4 requests that are not monitor requests
        // still reach it after the replacement.
        auto previous = plc.CommandHandler("z4");
        plc.RegisterCommand("z4", [previous, answer](sim::PlcSimulator& p, const sim::Request& r) {
            return sim::IsMonitorRequest(r.text) ? answer(r) : previous(p, r);
        });
    }
    // Looks for an enabling entry anywhere in the recorded menu changes, not for the item's final
    // state.
    bool PortItemReenabled() const {
        return std::any_of(shell.menuChanges.begin(), shell.menuChanges.end(), [&](const auto& m) {
            return m.window == owner && m.command == kPortCommand && m.enabled;
        });
    }

    MonitorRecordStore store;
};

TEST_F(MonitorPollTest, AFrameInThreeChunksIsOneRowAfterRequests00To02) {
    clock.Advance(999 * 10);
    const std::vector<uint8_t> data = Bytes(110, 0x20);  // 12 + 110 bytes: 60, 60, 2
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 4, data, std::nullopt});
    const size_t before = port->sent.size();

    const PollResult r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::Continue);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(r.requests, 3);
    EXPECT_EQ(SentSince(before),
              (std::vector<std::string>{Framed("z40055003C"), Framed("z40055013C"),
                                        Framed("z40055023C")}));
    ASSERT_EQ(store.GetCount(), 1);
    const MonitorRecord row = store.Get(0);
    EXPECT_EQ(row.Direction(), 1);
    EXPECT_EQ(row.Mode(), 4);
    EXPECT_EQ(row.Size(), 110);
    EXPECT_EQ(row.TimeStamp(), 999u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), row.Data()));
    EXPECT_EQ(GetCellText(row, kColumnTime, 3, true), "00:00:09:990");
}

TEST_F(MonitorPollTest, RequestNamesSlotChannelAndBlockSize) {
    const size_t before = port->sent.size();
    Poll(10, kMonitorChannel422);
    // The block size is read from the link at each poll, so the next request ends in 14, hex for
    // 20. Slot 10 is written as 0A.
    link.linkBlockSize = 20;
    Poll(0x0A, kMonitorChannel422);
    EXPECT_EQ(SentSince(before),
              (std::vector<std::string>{Framed("z40A66003C"), Framed("z40A660014")}));
    EXPECT_EQ(MonitorChannelText(kMonitorChannel232), "55");
    EXPECT_EQ(MonitorChannelText(kMonitorChannel422), "66");
    EXPECT_EQ(MonitorChannelCode(232), kMonitorChannel232);
    EXPECT_EQ(MonitorChannelCode(422), kMonitorChannel422);
}

TEST_F(MonitorPollTest, Nak68OnEveryTickKeepsPollingAndStoresNothing) {
    for (int tick = 0; tick < 50; ++tick) {
        const PollResult r = Poll();
        ASSERT_EQ(r.outcome, PollOutcome::Continue) << tick;
        EXPECT_FALSE(r.stored);
        EXPECT_EQ(r.link, LinkResult::NakReceived);
        EXPECT_EQ(r.nakCode, 0x68);
        EXPECT_EQ(r.requests, 1);
        // Moves on by one 20 ms tick, so the 50 polls cover a second without data.
        clock.Advance(20);
    }
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(MonitorPollTest, NakCodesOnTheFirstRequest) {
    const std::pair<int, PollOutcome> cases[] = {
        {0x02, PollOutcome::Continue}, {0x03, PollOutcome::Continue}, {0x4A, PollOutcome::Continue},
        {0x4D, PollOutcome::Continue}, {0x68, PollOutcome::Continue}, {0x01, PollOutcome::Failed},
        {0x4B, PollOutcome::Failed},   {0xDC, PollOutcome::Failed},   {0x67, PollOutcome::Failed},
    };
    for (auto [code, outcome] : cases) {
        plc.AddFault(Fault{FaultKind::Nak, RequestKind::Monitor, 1, code});
        const PollResult r = Poll();
        EXPECT_EQ(r.outcome, outcome) << code;
        EXPECT_EQ(r.nakCode, code) << code;
        EXPECT_EQ(r.link, LinkResult::NakReceived) << code;
        EXPECT_EQ(IsIgnoredMonitorNak(code), outcome == PollOutcome::Continue) << code;
        EXPECT_FALSE(r.stored) << code;
        EXPECT_FALSE(r.TimedOut()) << code;
        EXPECT_EQ(r.requests, 1) << code;
    }
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(MonitorPollTest, ANakOnALaterChunkDropsTheFrameButKeepsPolling) {
    AnswerMonitorWith([](const sim::Request& r) {
        if (r.text.substr(6, 2) == "01")
            return sim::Response::Nak(0x4B);
        return sim::Response::Ack(
            "11"
            "00"
            "01"
            "41");
    });
    const PollResult r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::Continue);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.requests, 2);
    EXPECT_EQ(r.nakCode, 0x4B);
    EXPECT_EQ(store.GetCount(), 0);
}

TEST_F(MonitorPollTest, TheEndMarkStopsWithoutStoring) {
    // Queued ahead of the frame, so the poll meets the mark first and must not store anything.
    plc.Monitor().QueueEndMark(0, 232);
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x41}, 0});
    PollResult r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::EndedByModule);
    EXPECT_FALSE(r.KeepPolling());
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_TRUE(shell.boxes.empty()) << "the caller shows the message";

    // A module that ends monitoring after two frames.
    plc.Monitor().SetEndAfter(0, 232, 2);
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x42}, 0});
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x43}, 0});
    EXPECT_TRUE(Poll().stored);
    EXPECT_TRUE(Poll().stored);
    // The end is reported by a third poll of its own; the two frames before it are stored
    // normally.
    EXPECT_EQ(Poll().outcome, PollOutcome::EndedByModule);
    EXPECT_EQ(store.GetCount(), 2);
}

TEST_F(MonitorPollTest, A1025thFrameIsTheOverflowAndThe1024RowsStay) {
    int next = 0;
    while (store.GetCount() < MonitorRecordStore::kCapacity) {
        // Refilled when empty, so the simulator's queue stays within its limit. Stamp and first
        // data byte follow the running number, which lets the checks below tell each row by its
        // index: row 511 has stamp 511 and first byte 0xFF.
        if (plc.Monitor().Pending(0, 232) == 0)
            for (size_t i = 0; i < sim::kMonitorQueueLimit; ++i, ++next)
                plc.QueueMonitorFrame(0, 232,
                                      MonitoredFrame{static_cast<uint16_t>(next % 2), 3,
                                                     Bytes(4, static_cast<uint8_t>(next)),
                                                     static_cast<uint32_t>(next)});
        const PollResult r = Poll();
        ASSERT_TRUE(r.stored) << store.GetCount();
    }
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x99}, 5000});
    const PollResult r = Poll();
    // The overflow is an outcome of its own, not a failure, and the new frame is dropped rather
    // than pushing out the oldest row.
    EXPECT_EQ(r.outcome, PollOutcome::StoreFull);
    EXPECT_FALSE(r.stored);
    ASSERT_EQ(store.GetCount(), 1024);
    for (int row : {0, 511, 1023}) {
        EXPECT_EQ(store.Get(row).TimeStamp(), static_cast<uint32_t>(row)) << row;
        EXPECT_EQ(store.Get(row).Data()[0], static_cast<uint8_t>(row)) << row;
    }
    // And they can be saved.
    const std::vector<uint8_t> csv = BuildMonitorCsv(store, 3, true);
    // Three line ends belong to the head and one to each row.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3 + 1024);
}

TEST_F(MonitorPollTest, ATimeOutFailsThePollAfterTheReplyLimit) {
    plc.AddFault(Fault{FaultKind::NoReply, RequestKind::Monitor});
    const int64_t start = clock.NowMs();
    const PollResult r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::Failed);
    EXPECT_EQ(r.link, LinkResult::NoResponse);
    EXPECT_TRUE(r.TimedOut());
    // The wait must pass the full limit, and the two extra milliseconds allow for the steps in
    // which the clock moves.
    EXPECT_GT(clock.NowMs() - start, kReplyTimeoutMs);
    EXPECT_LE(clock.NowMs() - start, kReplyTimeoutMs + 2);
    EXPECT_TRUE(PortItemReenabled());
    EXPECT_TRUE(shell.boxes.empty()) << "the caller decides about \"Serial Timeout.\"";
}

TEST_F(MonitorPollTest, ABrokenReplyFailsThePollOnAnyChunk) {
    const std::pair<FaultKind, LinkResult> cases[] = {
        {FaultKind::WrongChecksum, LinkResult::BadChecksum},
        {FaultKind::WrongEcho, LinkResult::WrongCommand},
        {FaultKind::Overlong, LinkResult::NoEot},
    };
    for (auto [kind, result] : cases) {
        // Faults and port are reset between cases, so each broken reply is met by a freshly opened
        // port with one fault pending.
        plc.ClearFaults();
        plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, {0x41}, 0});
        plc.AddFault(Fault{kind, RequestKind::Monitor});
        const PollResult r = Poll();
        EXPECT_EQ(r.outcome, PollOutcome::Failed) << static_cast<int>(kind);
        EXPECT_EQ(r.link, result) << static_cast<int>(kind);
        EXPECT_FALSE(r.TimedOut());
        port->ClosePort();
        port->OpenPort();
    }
    // On the second chunk of a frame as well.
    plc.ClearFaults();
    // With the 12-byte head this makes 112 bytes, so the frame needs a second chunk of 52.
    plc.QueueMonitorFrame(0, 232, MonitoredFrame{1, 3, Bytes(100), 0});
    int calls = 0;
    auto previous = plc.CommandHandler("z4");
    plc.RegisterCommand("z4", [&calls, previous](sim::PlcSimulator& p, const sim::Request& q) {
        // Added before the former handler builds its reply, so the damage falls on the second
        // chunk while the first arrives intact.
        if (++calls == 2)
            p.AddFault(Fault{FaultKind::WrongChecksum, RequestKind::Monitor});
        return previous(p, q);
    });
    const PollResult r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::Failed);
    EXPECT_EQ(r.requests, 2);
    EXPECT_EQ(store.GetCount(), 0);
}

TEST_F(MonitorPollTest, TheDecodersRejectionDropsTheFrameAndSaysSo) {
    // Slot 3 holds a version-2 module: data only, at most 511 bytes.
    plc.QueueMonitorFrame(3, 232, MonitoredFrame{1, 3, Bytes(512), 0});
    plc.QueueMonitorFrame(3, 232, MonitoredFrame{1, 3, Bytes(511), 0});
    PollResult r = Poll(3);
    EXPECT_EQ(r.outcome, PollOutcome::Continue);
    EXPECT_FALSE(r.stored);
    EXPECT_TRUE(r.dropped);
    EXPECT_EQ(r.requests, 9);
    r = Poll(3);
    EXPECT_TRUE(r.stored);
    EXPECT_FALSE(r.dropped);
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.Get(0).Size(), 511);
    EXPECT_EQ(GetCellText(store.Get(0), kColumnMode, 2, true), "");

    // A full record longer than 524 bytes.
    plc.Monitor().QueueRaw(0, 232, Bytes(525));
    r = Poll();
    EXPECT_EQ(r.outcome, PollOutcome::Continue);
    EXPECT_FALSE(r.stored);
    EXPECT_TRUE(r.dropped);
    // Nothing waiting is no dropped frame.
    r = Poll();
    EXPECT_FALSE(r.dropped);

    EXPECT_EQ(DroppedFramesText(1),
              "1 frame was longer than this module version can report and was dropped");
    EXPECT_EQ(DroppedFramesText(3),
              "3 frames were longer than this module version can report and were dropped");
}

TEST_F(MonitorPollTest, ANearlyFullAccumulatorClosesTheFrame) {
    // These bytes fill exactly 40 blocks of 60, so the request count alone would not show the
    // early close; the trace does. After 39 chunks 4680 characters leave 440 free, after the 40th
    // just 320.
    plc.Monitor().QueueRaw(0, 232, Bytes(2400));
    const PollResult r = Poll();
    // 120 characters a chunk: the 40th would leave less than 400 of 5120.
    EXPECT_EQ(r.requests, 40);
    EXPECT_EQ(r.outcome, PollOutcome::Continue);
    EXPECT_FALSE(r.stored) << "4800 characters are more than one record";
    EXPECT_EQ(std::count(shell.traces.begin(), shell.traces.end(), "Closed to Buf size!!"), 1);
}

TEST_F(MonitorPollTest, RepliesThatClaimMoreThanTheyCarryAreReadWithinThemselves) {
    struct Case {
        const char* name;
        std::string data;  // the reply's data field
        uint16_t size;     // of the stored data-only record
        std::string bytes;
    } cases[] = {
        {"count beyond the data", "0000FF4142", 2, "AB"},
        {"odd data characters", "000003414", 1, "A"},
        {"no count", "00", 0, ""},
        {"nothing at all", "", 0, ""},
        {"count of zero", "000000", 0, ""},
    };
    for (const Case& c : cases) {
        store.Clear();
        AnswerMonitorWith([&c](const sim::Request&) { return sim::Response::Ack(c.data); });
        // Slot 3 keeps the reply's bytes as the record's data, with no head to decode first.
        const PollResult r = Poll(3);
        EXPECT_EQ(r.outcome, PollOutcome::Continue) << c.name;
        ASSERT_TRUE(r.stored) << c.name;
        const MonitorRecord row = store.Get(0);
        EXPECT_EQ(row.Size(), c.size) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.Data()), c.bytes.size()), c.bytes)
            << c.name;
        // The byte after the data must be zero, so nothing beyond the reply has slipped into the
        // record.
        EXPECT_EQ(row.Data()[c.bytes.size()], 0) << c.name;
    }
}

TEST_F(MonitorPollTest, AModuleThatAlwaysAnnouncesMoreCannotHoldThePoll) {
    AnswerMonitorWith([](const sim::Request& r) {
        return sim::Response::Ack("11" + std::string(r.text.substr(6, 2)) +
                                  "01"
                                  "41");
    });
    const PollResult r = Poll(3);
    EXPECT_EQ(r.requests, kMonitorChunkWrap);
    EXPECT_TRUE(r.stored);
    EXPECT_EQ(store.Get(0).Size(), kMonitorChunkWrap);
    EXPECT_EQ(std::count(shell.traces.begin(), shell.traces.end(), "Closed to Buf size!!"), 1);
}

TEST_F(MonitorPollTest, GeneratedTrafficArrivesTickByTick) {
    sim::TrafficSpec spec;
    // One frame per 20 ms tick on average, so about 100 frames in the two seconds.
    spec.ratePerSecond = 50;
    spec.minSize = 8;
    spec.maxSize = 64;
    plc.Monitor().AddGenerator(spec);
    int stored = 0;
    for (int tick = 0; tick < 100; ++tick) {  // two seconds of 20 ms ticks
        const PollResult r = Poll();
        ASSERT_TRUE(r.KeepPolling()) << tick;
        stored += r.stored;
        clock.Advance(20);
    }
    EXPECT_EQ(stored, store.GetCount());
    // Leaves room for a few frames that are not yet due or not yet fetched when the loop ends.
    EXPECT_GE(stored, 95);
    for (int row = 0; row < store.GetCount(); ++row) {
        const MonitorRecord rec = store.Get(row);
        // The generator alternates directions and starts with a transmission, so a lost or
        // repeated row would shift the pattern.
        EXPECT_EQ(GetCellText(rec, kColumnDirection, 3, true),
                  row % 2 == 0 ? "Transmission" : "Reception")
            << row;
        EXPECT_GE(rec.Size(), 8);
        EXPECT_LE(rec.Size(), 64);
    }
}

}  // namespace
}  // namespace velk::test
