/*
 * Reads a monitor capture into memory, feeds its rows and the places where lines were lost to a
 * CaptureStats in capture order, and prints the resulting summary as a text table or as one JSON
 * object. With a frame file given, its layouts are built first and handed to the statistics, so
 * rows can be credited to frames. The capture has to be read before the frame file, because its
 * channel decides whether that file fits. Both outputs are drawn from the same summary and differ
 * only in form.
 */
#include "cli/stats_command.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/offline_commands.h"
#include "document/json.h"
#include "document/notation.h"
#include "frames/frame_matcher.h"
#include "monitor/capture_stats.h"
#include "monitor/pcapng.h"

namespace velk::cli {

// The image is filled before the channel is compared, so after a false return it may hold another
// channel's frames and must not be used.
bool LoadMatchDocument(const std::string& path, int channel, platform::Shell& shell,
                       std::ostream& err, Image& document) {
    // OpenFrameFile has to put the file's port factor somewhere; matching has no use for it and it
    // is dropped.
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, document, portIndex, shell, err))
        return false;
    if (document.U16(doc::kChannel) != channel) {
        err << "velk-frame: " << path << ": holds the frames of channel "
            << document.U16(doc::kChannel) << ", not " << channel << "\n";
        return false;
    }
    return true;
}

namespace {

// An empty match means that no frame file was given; Stats tests for just that.
struct StatsArgs {
    std::string capture;
    std::string match;
    bool json = false;
};

// A whole number of ms as an integer, a median of two as it is.
Json Milliseconds(double v) {
    // The round trip through an integer finds the whole values: 12.0 comes back equal and is
    // written as 12, while 12.5 truncates to 12, differs and stays 12.5.
    if (v == static_cast<double>(static_cast<int64_t>(v)))
        return static_cast<int64_t>(v);
    return v;
}

// Every key is written whether or not it has a value. A missing time, rate or interval becomes
// null, so a reader of the JSON can tell "not known" from 0 and need not test for keys.
Json GroupJson(const GroupStats& g) {
    Json j = Json::object();
    j["count"] = g.count;
    j["bytes"] = g.bytes;
    j["first_ms"] = g.firstMs ? Json(*g.firstMs) : Json(nullptr);
    j["last_ms"] = g.lastMs ? Json(*g.lastMs) : Json(nullptr);
    j["rate_per_s"] = g.ratePerSecond ? Json(*g.ratePerSecond) : Json(nullptr);
    Json interval = Json::object();
    interval["min"] = g.interval ? Milliseconds(g.interval->minMs) : Json(nullptr);
    interval["median"] = g.interval ? Milliseconds(g.interval->medianMs) : Json(nullptr);
    interval["max"] = g.interval ? Milliseconds(g.interval->maxMs) : Json(nullptr);
    j["interval_ms"] = interval;
    return j;
}

Json SummaryJson(const CaptureStatsSummary& s, const CaptureSource& source) {
    Json j = Json::object();
    Json capture = Json::object();
    capture["slot"] = source.slot;
    capture["channel"] = source.channel;
    capture["version"] = source.moduleVersion;
    j["capture"] = capture;
    j["rows"] = s.rows;
    // The bare count; the whole group of these rows follows under unmatched_rows.
    j["unmatched"] = s.unmatched.count;
    j["ambiguous"] = s.ambiguous;
    j["gaps"] = s.gaps;
    j["timed"] = s.timed;
    Json frames = Json::array();
    for (const FrameStats& f : s.frames) {
        Json frame = Json::object();
        frame["number"] = f.frame;
        frame["name"] = Latin1ToUtf8(f.name);
        frame["direction"] = FrameDirectionText(f.direction);
        // The group's keys are copied in beside number, name and direction, so a frame is one flat
        // object. A key added to GroupJson under one of those three names would overwrite it here.
        const Json group = GroupJson(f.stats);
        for (auto it = group.begin(); it != group.end(); ++it)
            frame[it.key()] = it.value();
        frames.push_back(frame);
    }
    j["frames"] = frames;
    j["unmatched_rows"] = GroupJson(s.unmatched);
    Json directions = Json::object();
    directions["Transmission"] = GroupJson(s.transmitted);
    directions["Reception"] = GroupJson(s.received);
    j["directions"] = directions;
    Json misses = Json::array();
    for (const MissReason& m : s.misses) {
        Json miss = Json::object();
        miss["reason"] = Latin1ToUtf8(m.text);
        miss["count"] = m.count;
        misses.push_back(miss);
    }
    j["nearest_misses"] = misses;
    return j;
}

std::string FrameLabelOf(const FrameStats& f) {
    return std::to_string(f.frame) + " " + f.name;
}

// Characters, not bytes: names may hold Latin-1 letters.
size_t Width(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: é is C3 A9, of which
        // only C3 counts, giving width 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Needs two passes, since a column's width is known only after its last row. Rows may differ in
// length.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the column's width plus two: a cell of 5 in a column of 9 gets 6 spaces. The
            // width is the column's maximum, so the unsigned subtraction cannot wrap. The last
            // cell is left unpadded to avoid trailing blanks.
            if (c + 1 < row.size())
                line += std::string(widths[c] - Width(row[c]) + 2, ' ');
        }
        out << line << "\n";
    }
}

// The order of the cells must stay that of the header row in PrintSummary.
std::vector<std::string> GroupCells(std::string label, std::string direction, const GroupStats& g) {
    return {std::move(label),          std::move(direction),       std::to_string(g.count),
            std::to_string(g.bytes),   SessionTimeText(g.firstMs), SessionTimeText(g.lastMs),
            RateText(g.ratePerSecond), IntervalText(g.interval)};
}

void PrintSummary(std::ostream& out, const CaptureStatsSummary& s) {
    out << "rows: " << s.rows;
    if (s.matching)
        out << ", unmatched: " << s.unmatched.count
            << ", matching two or more frames: " << s.ambiguous;
    if (s.gaps > 0)
        out << ", lines lost: " << s.gaps;
    out << "\n";
    if (!s.timed)
        out << "the module reports no time stamps (before V3): no times, rates or intervals\n";
    std::vector<std::vector<std::string>> rows = {{"frame", "direction", "count", "bytes", "first",
                                                   "last", "rate/s", "interval ms min/median/max"}};
    // Names are escaped before PrintTable measures them, so the columns line up on what is really
    // printed, and a line break in a name cannot split its row.
    for (const FrameStats& f : s.frames)
        rows.push_back(GroupCells(Printable(Latin1ToUtf8(FrameLabelOf(f))),
                                  FrameDirectionText(f.direction), f.stats));
    // Without a frame file no row can be credited to a frame, so the same group is labelled as all
    // rows.
    rows.push_back(GroupCells(s.matching ? "unmatched" : "all rows", "", s.unmatched));
    rows.push_back(GroupCells("Transmission", "", s.transmitted));
    rows.push_back(GroupCells("Reception", "", s.received));
    PrintTable(out, rows);
    if (!s.misses.empty()) {
        out << "nearest misses of the unmatched rows:\n";
        for (const MissReason& m : s.misses)
            out << "  " << m.count << "  " << Printable(Latin1ToUtf8(m.text)) << "\n";
    }
}

int Stats(CommandContext& ctx, const StatsArgs& a) {
    const CaptureReadResult capture = ReadPcapngFile(a.capture);
    if (capture.status != CaptureReadStatus::Ok) {
        ctx.err << "velk-frame: " << a.capture << ": " << capture.error << "\n";
        return 1;
    }
    Image document;
    // Stays empty without --match. The statistics get a pointer to it, so it is declared before
    // them and outlives them.
    std::optional<FrameLayouts> layouts;
    if (!a.match.empty()) {
        if (!LoadMatchDocument(a.match, capture.source.channel, ctx.shell, ctx.err, document))
            return 1;
        layouts.emplace(document);
    }
    CaptureStats stats(capture.source.moduleVersion, layouts ? &*layouts : nullptr);
    size_t gap = 0;
    for (size_t row = 0; row < capture.records.size(); ++row) {
        // A gap is marked before the row it names: one with row 3 goes between records 2 and 3,
        // and several at one row are all marked. The cursor only moves forward, which relies on
        // gaps sorted by row.
        for (; gap < capture.gaps.size() && capture.gaps[gap].row <= static_cast<int32_t>(row);
             ++gap)
            stats.MarkGap();
        stats.Add(capture.records[row]);
    }
    // Gaps after the last record, such as row 5 of a capture with records 0 to 4, are not reached
    // by the loop above.
    for (; gap < capture.gaps.size(); ++gap)
        stats.MarkGap();
    const CaptureStatsSummary summary = stats.Summary();
    if (a.json)
        ctx.out << DumpJson(SummaryJson(summary, capture.source));
    else
        PrintSummary(ctx.out, summary);
    // Unmatched rows, ambiguous rows and lost lines are findings, not failures, and leave the
    // status at 0.
    return 0;
}

}  // namespace

void AddStatsCommand(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    CLI::App* sub = AddCommand(
        app, ctx, "stats",
        "statistics of a monitor capture: per frame of FILE.frm (--match), for the rows no "
        "frame names and per direction the count, bytes, first and last time, rate and the "
        "interval between rows (min/median/max ms); the nearest misses counted; --json prints "
        "one object",
        {}, {});
    // Shared because the options write into it and the command runs during parsing, after this
    // function has returned.
    auto a = std::make_shared<StatsArgs>();
    sub->add_option("CAPTURE.pcapng", a->capture, "a capture of monitor --pcapng or Save Capture")
        ->required();
    sub->add_option("--match", a->match, "the frame file whose frames name the rows")
        ->type_name("FILE.frm")
        ->check([](const std::string& v) {
            // An empty name would otherwise pass for no --match at all, and the statistics would
            // silently run without frames.
            return v.empty() ? std::string("needs a file name") : std::string();
        });
    AddFlag(sub, "--json", a->json, "one JSON object");
    Run(sub, ctx, [&ctx, a] {
        const int status = Stats(ctx, *a);
        // A message box of the editor means the frame file could not be read.
        return status == 0 && ctx.shell.messages > 0 ? 1 : status;
    });
}

}  // namespace velk::cli
