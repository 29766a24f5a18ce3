#include "cli/monitor_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/interrupt.h"
#include "cli/offline_commands.h"
#include "cli/online_commands.h"
#include "cli/stats_command.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/notation.h"
#include "link/transaction.h"
#include "monitor/frame_expectation.h"
#include "monitor/line_recovery.h"
#include "monitor/monitor_cell_text.h"
#include "monitor/monitor_csv.h"
#include "monitor/monitor_poll.h"
#include "monitor/monitor_record_store.h"
#include "monitor/pcapng.h"
#include "monitor/record_match.h"
#include "online/connect_sequence.h"
#include "online/link_messages.h"
#include "port/serial_port.h"
#include "res/string_table.h"

namespace velk::cli {

namespace {

// The editor's monitor polls on a 20 ms timer.
constexpr int kPollPeriodMs = 20;
// The captions the monitor dialog gives its messages.
constexpr const char* kMessageCaption = "Frame Editor";
constexpr const char* kOverflowCaption = "알림";

struct MonitorArgs {
    int channel = kChannel232;            // --channel, else 232
    std::string framesText, secondsText;  // as given; empty: not given
    int64_t frames = 0;                   // 0: no limit (long has 32 bits on Windows)
    double seconds = 0;                   // 0: no limit
    bool ascii = false;
    std::string csv;                  // empty: none
    bool csvFrame = false;            // --csv-frame: the sixth column in the CSV too
    std::string match;                // --match FILE.frm: the sixth field
    std::string pcapng;               // --pcapng FILE: the rows saved as a capture
    std::string replay;               // --replay FILE.pcapng: rows from a capture, no port
    std::vector<std::string> expect;  // --expect NAME...: frames to see, in order
    bool reconnect = false;           // --reconnect: ride out a lost line
};

// --frames and --seconds at most (their checks are the options').
constexpr long long kMaxEnd = 1000000000;

// What CLI11 cannot check itself: the combinations; the numbers as numbers.
bool CheckMonitorArgs(MonitorArgs& m, std::string& error) {
    if (!m.framesText.empty())
        m.frames = static_cast<int64_t>(std::strtoll(m.framesText.c_str(), nullptr, 10));
    if (!m.secondsText.empty())
        m.seconds = std::strtod(m.secondsText.c_str(), nullptr);
    if (m.csvFrame && (m.csv.empty() || m.match.empty()))
        return error = "--csv-frame needs --csv and --match", false;
    if (!m.expect.empty() && m.match.empty())
        return error = "--expect needs --match: the frames are the file's", false;
    if (m.reconnect && !m.replay.empty())
        return error = "--replay takes no --reconnect", false;
    return true;
}

// --expect against the document: the frames, or why not (status 2).
std::optional<FrameExpectation> ExpectationOf(const MonitorArgs& m, const Image& document,
                                              std::ostream& err) {
    FrameExpectation expect(document, m.expect);
    if (const std::optional<std::string> unknown = expect.UnknownName()) {
        err << "velk-frame: --expect " << Printable(*unknown) << ": " << m.match
            << " has no frame of that name\n";
        return std::nullopt;
    }
    return expect;
}

// The end of a run that waited for frames: true when they all came.
bool ExpectationMet(const std::optional<FrameExpectation>& expect, std::ostream& err) {
    if (!expect || expect->Done())
        return true;
    err << "velk-frame: expected frame " << Printable(expect->NextName()) << " was not seen ("
        << expect->Seen() << " of " << expect->Expected() << " expected frames seen in order)\n";
    return false;
}

// Each field as show prints a text: a tab or a control byte in a frame's name
// or the ASCII rendering stays inside its field.
void PrintRow(std::ostream& out, const MonitorRecord& record, int version, bool hex,
              const Image* document) {
    for (int column = 0; column < kMonitorColumnCount; ++column) {
        if (column > 0)
            out << '\t';
        out << Printable(Latin1ToUtf8(GetCellText(record, column, version, hex)));
    }
    if (document)
        out << '\t'
            << Printable(Latin1ToUtf8(
                   FrameColumnText(*document, MatchRecord(*document, record, version))));
    out << '\n';
}

// --csv, --pcapng after the rows: true when every file asked for was written.
// A file that cannot be written loses the rows it was to hold (they were
// printed as they came, but nothing here keeps them), and the line says so.
bool SaveRows(const MonitorArgs& m, std::ostream& err, const MonitorRecordStore& store,
              const CaptureSource& source, bool hex, const Image* document,
              const std::vector<CaptureGap>& gaps = {}) {
    bool ok = true;
    const auto notSaved = [&](const std::string& text, const char* what) {
        err << "velk-frame: " << text << "; the " << store.GetCount() << " rows were not saved as "
            << what << "\n";
        ok = false;
    };
    if (!m.csv.empty()) {
        MonitorFrameColumn frameColumn;
        if (m.csvFrame)
            frameColumn = [&](const MonitorRecord& r) {
                return FrameColumnText(*document, MatchRecord(*document, r, source.moduleVersion));
            };
        const std::vector<uint8_t> bytes =
            BuildMonitorCsv(store, source.moduleVersion, hex, frameColumn);
        if (const SaveResult saved = WriteFileReplacing(m.csv, bytes.data(), bytes.size()); !saved)
            notSaved(saved.text, "CSV");
    }
    if (!m.pcapng.empty()) {
        std::string reason;
        if (!WritePcapng(m.pcapng, store, source, &reason, gaps))
            notSaved(reason.empty() ? m.pcapng + ": cannot be written" : reason, "a capture");
    }
    return ok;
}

// --replay: the capture's rows as the live run printed them.
int Replay(CommandContext& ctx, const MonitorArgs& m) {
    platform::Shell& shell = ctx.shell;
    std::ostream& out = ctx.out;
    std::ostream& err = ctx.err;
    const CaptureReadResult capture = ReadPcapngFile(m.replay);
    if (capture.status != CaptureReadStatus::Ok) {
        err << "velk-frame: " << m.replay << ": " << capture.error << "\n";
        return 1;
    }
    Image document;
    if (!m.match.empty() &&
        !LoadMatchDocument(m.match, capture.source.channel, shell, err, document))
        return 1;
    const Image* matchDoc = m.match.empty() ? nullptr : &document;
    std::optional<FrameExpectation> expect;
    std::optional<FrameLayouts> layouts;
    if (!m.expect.empty()) {
        expect = ExpectationOf(m, document, err);
        if (!expect)
            return 2;
        layouts.emplace(document);
    }
    auto store = std::make_unique<MonitorRecordStore>();
    for (const MonitorRecord& r : capture.records) {
        if (m.frames > 0 && store->GetCount() >= m.frames)
            break;
        if (expect && expect->Done())
            break;
        if (!store->Add(r)) {
            shell.Message(nullptr, res::LoadString(res::str::kMonitorOverflow),
                          std::string(kOverflowCaption), platform::Icon::Information);
            SaveRows(m, err, *store, capture.source, !m.ascii, matchDoc);
            return 1;
        }
        PrintRow(out, r, capture.source.moduleVersion, !m.ascii, matchDoc);
        if (!OutputWritten(ctx)) {
            SaveRows(m, err, *store, capture.source, !m.ascii, matchDoc);
            return 1;
        }
        if (expect)
            expect->See(MatchRecord(*layouts, r, capture.source.moduleVersion));
    }
    // The gaps of the rows kept.
    std::vector<CaptureGap> gaps;
    for (const CaptureGap& gap : capture.gaps)
        if (gap.row <= store->GetCount())
            gaps.push_back(gap);
    const bool met = ExpectationMet(expect, err);
    return SaveRows(m, err, *store, capture.source, !m.ascii, matchDoc, gaps) && met ? 0 : 1;
}

enum class End { Asked, ByModule, Failed };

int Monitor(CommandContext& ctx, const MonitorArgs& m, const OnlineArgs& a, const Image* matchDoc,
            std::optional<FrameExpectation> expect);

int RunMonitor(CommandContext& ctx, MonitorArgs m) {
    platform::Shell& shell = ctx.shell;
    std::ostream& err = ctx.err;
    std::string error;
    if (!CheckMonitorArgs(m, error)) {
        err << "velk-frame: " << error << "\n";
        return 2;
    }
    if (ctx.shared.channel != 0)
        m.channel = ctx.shared.channel;
    // Before a port is opened or a row is seen: an output that is an input
    // would destroy it.
    if (OutputIsAnInput({m.replay, m.match}, {m.csv, m.pcapng}, err))
        return 1;
    // A file that cannot take the rows is found before the first exchange,
    // not after an hour of them.
    for (const std::string& file : {m.csv, m.pcapng}) {
        if (file.empty())
            continue;
        if (const SaveResult can = CanWriteFileReplacing(file); !can) {
            err << "velk-frame: " << can.text << "; nothing was monitored\n";
            return 1;
        }
    }
    // A replay needs no module: no port, no slot.
    if (!m.replay.empty()) {
        for (const auto& [option, name] :
             {std::pair{ctx.port, "--port"}, {ctx.slot, "--slot"}, {ctx.cpu, "--cpu"}}) {
            if (option->count() > 0) {
                err << "velk-frame: --replay takes no " << name << "\n";
                return 2;
            }
        }
        if (!m.secondsText.empty()) {
            err << "velk-frame: --replay takes no --seconds\n";
            return 2;
        }
        return Replay(ctx, m);
    }
    for (const auto& [option, name] :
         {std::pair{ctx.port, "--port DEVICE"}, {ctx.slot, "--slot N (0 to 55)"}}) {
        if (option->count() == 0) {
            err << "velk-frame: monitor needs " << name << "\n";
            return 2;
        }
    }
    const OnlineArgs a = OnlineArgsOf(ctx, "monitor");

    Image document;
    if (!m.match.empty() && !LoadMatchDocument(m.match, m.channel, shell, err, document))
        return 1;
    const Image* matchDoc = m.match.empty() ? nullptr : &document;
    std::optional<FrameExpectation> expect;
    if (!m.expect.empty()) {
        expect = ExpectationOf(m, document, err);
        if (!expect)
            return 2;
    }

    return RunInterruptible(ctx, [&] { return Monitor(ctx, m, a, matchDoc, expect); });
}

// Waits the time before the next try, a slice at a time so that a signal or
// the end of --seconds is not kept waiting.
bool WaitBeforeTry(platform::Clock& clock, int delayMs, int64_t deadline) {
    const int64_t until = std::min(clock.NowMs() + delayMs, deadline);
    for (;;) {
        if (InterruptScope::StopHere(""))
            return false;
        const int64_t now = clock.NowMs();
        if (now >= until)
            return now < deadline;
        clock.SleepMs(static_cast<int>(std::min<int64_t>(until - now, 100)));
    }
}

// --reconnect: tries the connect sequence again, every second and then every
// five, until it is back (true) or a signal or the deadline ends the run.
bool Reconnect(LinkSession& link, const OnlineArgs& a, platform::Clock& clock, int64_t deadline) {
    for (int failed = 0;; ++failed) {
        if (!WaitBeforeTry(clock, ReconnectDelayMs(failed), deadline))
            return false;
        if (ReconnectSequence(link, nullptr, a.cpuMode).outcome)
            return true;
    }
}

// Until an end of the table: a signal is one, and the rows are saved then too.
int Monitor(CommandContext& ctx, const MonitorArgs& m, const OnlineArgs& a, const Image* matchDoc,
            std::optional<FrameExpectation> expect) {
    platform::Shell& shell = ctx.shell;
    std::ostream& out = ctx.out;
    std::ostream& err = ctx.err;
    EnsureQtCoreApplication();
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);

    const int version = QueryModuleVersion(link, nullptr, a.slot, VersionReport::Silent);
    const MonitorTarget target{static_cast<uint8_t>(a.slot), MonitorChannelCode(m.channel),
                               DecoderForVersion(version)};
    const bool hex = !m.ascii;
    auto store = std::make_unique<MonitorRecordStore>();
    std::optional<FrameLayouts> layouts;
    if (expect)
        layouts.emplace(*matchDoc);

    const int64_t start = clock.NowMs();
    const int64_t deadline =
        m.seconds > 0 ? start + static_cast<int64_t>(std::llround(m.seconds * 1000.0)) : INT64_MAX;
    int64_t next = start;
    End end = End::Asked;
    int64_t dropped = 0;
    std::vector<CaptureGap> gaps;
    bool lineDown = false;  // lost, and not back when the run ended
    // An empty text: the rows and the status say it.
    while (!InterruptScope::StopHere("") && clock.NowMs() < deadline) {
        const PollResult r = PollMonitor(link, nullptr, target, *store);
        if (r.dropped)
            ++dropped;
        if (r.stored) {
            const MonitorRecord& row = store->Get(store->GetCount() - 1);
            PrintRow(out, row, version, hex, matchDoc);
            // A row lost is a failed run: stop, and save what was collected.
            if (!OutputWritten(ctx)) {
                end = End::Failed;
                break;
            }
            if (expect && expect->See(MatchRecord(*layouts, row, version)) && expect->Done())
                break;
        }
        if (r.outcome == PollOutcome::EndedByModule) {
            shell.Message(nullptr, res::LoadString(res::str::kMonitorEnded),
                          std::string(kMessageCaption), platform::Icon::Information);
            end = End::ByModule;
            break;
        }
        if (r.outcome == PollOutcome::StoreFull) {
            shell.Message(nullptr, res::LoadString(res::str::kMonitorOverflow),
                          std::string(kOverflowCaption), platform::Icon::Information);
            end = End::Failed;
            break;
        }
        if (r.outcome == PollOutcome::Failed && m.reconnect && IsLineLoss(r)) {
            // Said here, with the time: not the editor's "Serial Timeout.",
            // nor the note that would follow it.
            ctx.shell.NoteAfterNextMessage("");
            const std::string lostAt = ClockTimeText(std::time(nullptr));
            ctx.shell.Note(LineLostText(lostAt));
            if (!Reconnect(link, a, clock, deadline)) {
                lineDown = true;
                break;
            }
            const std::string backAt = ClockTimeText(std::time(nullptr));
            ctx.shell.Note(ReconnectedText(backAt));
            gaps.push_back({store->GetCount(), GapText(lostAt, backAt)});
            next = clock.NowMs();
            continue;
        }
        if (r.outcome == PollOutcome::Failed) {
            // A serial line: a time-out is the dialog's "Serial Timeout.";
            // where the dialog shows nothing, the failed exchange's text.
            if (r.TimedOut())
                shell.Message(nullptr, res::LoadString(res::str::kSerialTimeout),
                              std::string(kMessageCaption), platform::Icon::Information);
            else
                ShowLinkResult(link, r.link, nullptr);
            end = End::Failed;
            break;
        }
        if (m.frames > 0 && store->GetCount() >= m.frames)
            break;
        // As a timer: the next tick 20 ms on, none made up after a long poll.
        next += kPollPeriodMs;
        const int64_t now = clock.NowMs();
        if (next <= now)
            next = now;
        const int64_t wake = std::min(next, deadline);
        const int64_t now2 = clock.NowMs();
        if (wake > now2)
            clock.SleepMs(static_cast<int>(wake - now2));
    }

    // The decoder's rule stands; that frames went by unseen must not be lost.
    if (dropped > 0)
        err << "velk-frame: " << DroppedFramesText(dropped) << "\n";
    bool ok = end != End::Failed;
    if (lineDown) {
        ctx.shell.Note("the line was still lost when the monitor ended; " +
                       std::to_string(store->GetCount()) + " rows were collected");
        ok = false;
    }
    if (!ExpectationMet(expect, err))
        ok = false;
    if (!SaveRows(m, err, *store, {a.slot, m.channel, version}, hex, matchDoc, gaps))
        ok = false;
    // A line still lost has nothing to disconnect: its port is closed.
    std::ostringstream ignored;
    if (!lineDown && !DisconnectOnline(link, ignored, false, &err))
        ok = false;
    if (!ok)
        return 1;
    // A signal is the monitor's ordinary end: the rows are saved and the link
    // closed, so scripts get 0, as at --frames or --seconds.
    return 0;
}

}  // namespace

void AddMonitorCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Online commands");
    // --port and --slot are checked when it runs: a replay takes neither.
    CLI::App* sub = AddCommand(
        app, ctx, "monitor",
        "watch the frames the channel (default 232) of the module in slot N sends and receives: "
        "a line a frame, its five columns tab-separated; ends after K frames, S seconds, the "
        "module's end mark or Ctrl-C. --csv then saves them as the editor's File Save, --match "
        "adds a sixth field, the file's frame each row is (--csv-frame puts it in the CSV too), "
        "--pcapng saves the rows as a capture for Wireshark, --expect waits for frames of the "
        "file, --reconnect rides out a lost line. With --replay, without --port and "
        "--slot: the rows of a saved capture as if they were live",
        {}, {ctx.port, ctx.slot, ctx.cpu, ctx.channel});
    auto m = std::make_shared<MonitorArgs>();
    sub->add_option("--frames", m->framesText, "end after K rows")
        ->type_name("K")
        ->check(WholeNumber(1, kMaxEnd));
    sub->add_option("--seconds", m->secondsText, "end after S seconds")
        ->type_name("S")
        ->check(NumberAbove(0, kMaxEnd));
    AddFlag(sub, "--ascii", m->ascii, "the bytes as the ASCII button shows them");
    const auto file = [sub](const char* name, std::string& value, const char* type,
                            const char* description) {
        sub->add_option(name, value, description)->type_name(type)->check([](const std::string& v) {
            return v.empty() ? std::string("needs a file name") : std::string();
        });
    };
    file("--csv", m->csv, "FILE", "save the rows as File Save does");
    file("--match", m->match, "FILE.frm", "the frame file whose frames name the rows");
    file("--pcapng", m->pcapng, "FILE", "save the rows as a capture");
    file("--replay", m->replay, "FILE.pcapng", "the rows of a saved capture, no module");
    AddFlag(sub, "--csv-frame", m->csvFrame, "the frame column in the CSV too");
    sub->add_option("--expect", m->expect,
                    "a frame of --match to wait for; repeatable, in order: status 0 as soon as "
                    "all were seen, 1 (naming the first missing) when the run ends before")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->check([](const std::string& v) {
            return v.empty() ? std::string("needs a frame name") : std::string();
        });
    AddFlag(sub, "--reconnect", m->reconnect,
            "when the line is lost, say so and connect again (every second, then every 5 s); "
            "the rows, CSV and capture go on across the gap");
    Run(sub, ctx, [&ctx, m] { return RunMonitor(ctx, *m); });
}

}  // namespace velk::cli
