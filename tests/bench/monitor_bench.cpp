// The frame monitor, measured:
//   1. CPU of the editor while its monitor polls an idle channel (velk-plc-sim
//      --fast answers NAK 0x68), as a share of one core (getrusage);
//   2. rows a second stored from a --fast simulator sending 60-byte frames back
//      to back: by the dialog on its 20 ms timer, and by a bare poll loop;
//   3. the same paced at 38400 baud 8N1, against the wire time of the requests
//      and replies one row costs;
//   4. the CSV export of 1024 rows of 512 bytes, hex and ASCII;
//   5. painting the list scrolled end to end (offscreen grabs of the view),
//      with and without a document of 64 frames naming each row;
//   6. matching one row against those 64 frames: the layouts made anew for
//      each row, and made once for the document;
//   7. the dialog's rows a second and CPU with the Statistics view open
//      (64 frames naming the rows) against the same run with it closed, and
//      what one statistics refresh of 1024 rows costs.
// Usage: monitor_bench [idle-seconds=10] [rows-seconds=5]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "bench_shell.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "link/link_session.h"
#include "monitor/capture_stats.h"
#include "monitor/monitor_csv.h"
#include "monitor/monitor_poll.h"
#include "monitor/record_match.h"
#include "monitor/ui/frame_monitor_dialog.h"
#include "monitor/ui/monitor_stats_dialog.h"
#include "port/serial_port.h"
#include "sim/in_process_port.h"
#include "sim/plc_simulator.h"
#include "support/core/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// User plus system time of this process with all its threads. The simulator runs as a process of
// its own, so RUSAGE_SELF leaves its work out.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The editor's side: a link on CSerialPort to a velk-plc-sim process.
struct SimLink {
    // The body runs after all members are built, so the port can be given the address of settings.
    // A simulator without a path leaves ok false and the port unopened; callers test ok before any
    // use.
    explicit SimLink(std::vector<std::string> simArgs) : sim(std::move(simArgs)) {
        auto port = std::make_unique<velk::CSerialPort>(&settings);
        port->SetDevicePath(sim.Path());
        link.port.SetCurrentPort(std::move(port));
        ok = !sim.Path().empty() && link.OpenPort() == 1;
        if (!ok)
            std::fprintf(stderr, "cannot open %s\n", sim.Path().c_str());
    }
    // The order of these members matters: link is built from shell and clock and so comes after
    // them, and on destruction it goes before them, the settings its port points to, and the
    // simulator.
    velk::test::SimProcess sim;
    velk::bench::QuietShell shell;
    velk::bench::NoSettings settings;
    velk::platform::SteadyClock clock;
    velk::LinkSession link{shell, clock};
    velk::FileDialogDescription fileDialog;
    bool ok = false;
};

struct DialogRun {
    double wall = 0, cpu = 0;
    int rows = 0;
    int64_t ticks = 0;
    int refreshes = 0;  // of the statistics view
};

// Starts the monitor dialog on slot 0 RS-232C and lets its timer run; with a
// document naming the rows, with the statistics view open.
DialogRun RunDialog(SimLink& s, double seconds, const velk::Image* document = nullptr,
                    bool statsView = false) {
    velk::CDiagLocalFrmMonitorDlgVelk dialog(s.link, s.fileDialog, nullptr, false);
    dialog.SetSlot(0);
    dialog.SetChannel(velk::kMonitorChannel232);
    if (document)
        dialog.SetDocument(*document);
    dialog.Initialise();
    if (statsView)
        dialog.OnCommand(velk::monitor_id::kStatistics, velk::qt::kBnClicked);
    int64_t ticks = 0;
    QObject::connect(&dialog.Timer(), &QTimer::timeout, [&] { ++ticks; });
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    dialog.OnCommand(velk::qt::kIdOk, velk::qt::kBnClicked);
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    loop.exec();
    DialogRun r;
    r.wall = Seconds(Clock::now() - t0);
    r.cpu = CpuSeconds() - cpu0;
    r.rows = dialog.Records().GetCount();
    r.ticks = ticks;
    r.refreshes = dialog.StatsView() ? dialog.StatsView()->Refreshes() : 0;
    dialog.OnCommand(velk::qt::kIdCancel, velk::qt::kBnClicked);
    return r;
}

// Wire time of one row of `data` bytes from a version-3 module: a request of
// 14 characters and a reply of 11 + 2n per chunk of n <= 60 bytes.
double WireSecondsPerRow(int data, int baud) {
    // For 60 data bytes the record is 72 bytes, read as chunks of 60 and 12: 14 + 11 + 120 = 145
    // characters, then 14 + 11 + 24 = 49. The 194 characters at 10 bits take 50.5 ms at 38400
    // baud, or 19.8 rows a second.
    int record = 12 + data, chars = 0;
    for (int left = record; left > 0; left -= 60)
        chars += 14 + 11 + 2 * std::min(left, 60);
    return chars * 10.0 / baud;
}

void IdleCpu(double seconds) {
    SimLink s({"--fast"});
    if (!s.ok)
        return;
    const DialogRun r = RunDialog(s, seconds);
    std::printf(
        "idle channel, %.1f s: %.1f ticks/s (20 ms timer), CPU %.3f s = %.2f %% of one core\n",
        r.wall, r.ticks / r.wall, r.cpu, 100.0 * r.cpu / r.wall);
}

void RowsPerSecond(double seconds) {
    {
        SimLink s({"--fast", "--traffic", "0:232:rate=10000/s,size=60"});
        if (!s.ok)
            return;
        const DialogRun r = RunDialog(s, seconds);
        std::printf(
            "--fast, 60-byte frames back to back: dialog %.1f rows/s (one a 20 ms tick: "
            "50/s), CPU %.1f %%\n",
            r.rows / r.wall, 100.0 * r.cpu / r.wall);
        velk::MonitorRecordStore store;
        const velk::MonitorTarget target{0, velk::kMonitorChannel232, velk::DecodeFullRecord};
        int rows = 0;
        const auto t0 = Clock::now();
        while (Seconds(Clock::now() - t0) < seconds) {
            if (store.IsFull())
                store.Clear();
            rows += velk::PollMonitor(s.link, nullptr, target, store).stored;
        }
        std::printf("--fast, 60-byte frames back to back: bare poll loop %.0f rows/s\n",
                    rows / Seconds(Clock::now() - t0));
    }
    {
        SimLink s({"--traffic", "0:232:rate=2000/s,size=60"});
        if (!s.ok)
            return;
        const double wire = WireSecondsPerRow(60, 38400);
        const DialogRun r = RunDialog(s, seconds);
        // The first tick comes 20 ms after Start: the rows after it.
        const double perRow = (r.wall - 0.020) / std::max(r.rows, 1);
        std::printf(
            "38400 baud, 60-byte frames: dialog %.2f rows/s, wire %.2f rows/s "
            "(%.2f ms a row): %.2f %% over the wire\n",
            1.0 / perRow, 1.0 / wire, wire * 1e3, 100.0 * (perRow / wire - 1.0));
        velk::MonitorRecordStore store;
        const velk::MonitorTarget target{0, velk::kMonitorChannel232, velk::DecodeFullRecord};
        int rows = 0;
        const auto t0 = Clock::now();
        while (Seconds(Clock::now() - t0) < seconds)
            rows += velk::PollMonitor(s.link, nullptr, target, store).stored;
        const double loopPerRow = Seconds(Clock::now() - t0) / std::max(rows, 1);
        std::printf(
            "38400 baud, 60-byte frames: bare poll loop %.2f rows/s: %.2f %% over the "
            "wire\n",
            1.0 / loopPerRow, 100.0 * (loopPerRow / wire - 1.0));
    }
}

void CsvExport() {
    velk::MonitorRecordStore store;
    std::mt19937 random(7);
    for (int i = 0; i < velk::MonitorRecordStore::kCapacity; ++i) {
        velk::MonitorRecord r;
        r.SetDirection(static_cast<uint16_t>(i % 2));
        r.SetMode(3);
        r.SetSize(512);
        r.SetTimeStamp(static_cast<uint32_t>(i * 7));
        for (int b = 0; b < 512; ++b)
            r.Data()[b] = static_cast<uint8_t>(random());
        store.Add(r);
    }
    velk::test::TempDir dir;
    velk::bench::QuietShell shell;
    for (bool hex : {true, false}) {
        std::vector<double> times;
        size_t bytes = 0;
        for (int run = 0; run < 15; ++run) {
            const auto t0 = Clock::now();
            velk::SaveMonitorCsv(shell, nullptr, dir.File("bench.csv"), store, 3, hex);
            times.push_back(Seconds(Clock::now() - t0));
        }
        std::vector<double> builds;
        for (int run = 0; run < 15; ++run) {
            const auto t0 = Clock::now();
            bytes = velk::BuildMonitorCsv(store, 3, hex).size();
            builds.push_back(Seconds(Clock::now() - t0));
        }
        std::sort(builds.begin(), builds.end());
        std::sort(times.begin(), times.end());
        std::printf(
            "CSV export, 1024 rows of 512 bytes, %s: %.2f ms median (%.2f min) written, "
            "%.2f ms of it the text; %zu bytes\n",
            hex ? "hex  " : "ASCII", times[times.size() / 2] * 1e3, times[0] * 1e3,
            builds[builds.size() / 2] * 1e3, bytes);
    }
}

// 64 send frames alike up to the last byte of their constant: 02, ten
// characters, twenty data bytes, 03 and a BCC of two characters. A row is
// tried against every one, each to its constant's end.
velk::Image SixtyFourFrames() {
    velk::Image doc;
    velk::ResetToDefaults(doc);
    for (int n = 0; n < velk::kFrameCount; ++n) {
        // The changes below are made on r and reach the document only with StoreTo at the end of
        // the pass.
        velk::FrameRecord r = velk::FrameRecord::From(doc, n);
        r.SetName("F" + std::to_string(n + 1));
        r.SetDirection(1);
        velk::HeadTailBytes h, t;
        // Both arrays are filled with the end marker first, so the header ends after 02 and the
        // tail after 03 and the BCC marker, whatever the arrays' length.
        h.fill(velk::EndMarker);
        t.fill(velk::EndMarker);
        h[0] = 0x02;
        t[0] = 0x03;
        t[1] = velk::BccMarker;
        r.SetHeader(h);
        r.SetTail(t);
        r.SetSegmentType(0, velk::SegmentType::ConstAscii);
        // The last character runs from '0' (0x30) for the first frame to 'o' (0x6F) for the 64th,
        // so all constants differ, and only in their tenth byte. A matcher cannot drop a frame
        // before it gets there.
        std::string constant = "ABCDEFGHI" + std::string(1, static_cast<char>('0' + n % 64));
        std::copy(constant.begin(), constant.end(), r.SegmentData(0));
        r.SetSegmentSize(0, 10);
        r.SetSegmentType(1, velk::SegmentType::ArrayNone);
        r.SetSegmentSize(1, 20);
        // The settings are read, changed in one field and set back, so the rest keep their default
        // values.
        velk::BccSettings bcc = r.Bcc();
        bcc.dataType = 1;
        r.SetBcc(bcc);
        r.StoreTo(doc, n);
    }
    return doc;
}

void MatchRows() {
    const velk::Image doc = SixtyFourFrames();
    std::vector<velk::MonitorRecord> rows(velk::MonitorRecordStore::kCapacity);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<uint8_t> bytes{0x02};
        const std::string constant =
            "ABCDEFGHI" + std::string(1, static_cast<char>('0' + static_cast<int>(i % 64)));
        bytes.insert(bytes.end(), constant.begin(), constant.end());
        bytes.resize(bytes.size() + 20, 0x55);
        bytes.insert(bytes.end(), {0x03, 'F', 'F'});
        rows[i].SetDirection(1);
        rows[i].SetSize(static_cast<uint16_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), rows[i].Data());
    }
    size_t matched = 0;
    auto t0 = Clock::now();
    for (const velk::MonitorRecord& r : rows)
        matched += velk::MatchRecord(doc, r, 3).frames.size();
    const double anew = Seconds(Clock::now() - t0) / static_cast<double>(rows.size());
    t0 = Clock::now();
    const velk::FrameLayouts layouts(doc);
    const double build = Seconds(Clock::now() - t0);
    t0 = Clock::now();
    for (int pass = 0; pass < 10; ++pass)
        for (const velk::MonitorRecord& r : rows)
            matched += velk::MatchRecord(layouts, r, 3).frames.size();
    const double once = Seconds(Clock::now() - t0) / (10.0 * static_cast<double>(rows.size()));
    std::printf(
        "matching a row against 64 frames: layouts made per row %.2f us, made once "
        "(%.1f us) %.2f us a row; %zu matches\n",
        anew * 1e6, build * 1e6, once * 1e6, matched);
}

void PaintList(bool withFrames) {
    velk::sim::PlcConfig config;
    config.modules = {{0, "V3.1"}};
    velk::sim::PlcSimulator plc(config);
    velk::platform::FakeClock clock;
    plc.Monitor().SetClock(&clock);
    velk::bench::QuietShell shell;
    velk::LinkSession link(shell, clock);
    link.port.SetCurrentPort(std::make_unique<velk::sim::InProcessPort>(plc, clock));
    link.OpenPort();
    velk::FileDialogDescription fileDialog;
    velk::CDiagLocalFrmMonitorDlgVelk dialog(link, fileDialog, nullptr, false);
    dialog.SetSlot(0);
    dialog.SetChannel(velk::kMonitorChannel232);
    if (withFrames)
        dialog.SetDocument(SixtyFourFrames());
    dialog.Initialise();
    dialog.OnCommand(velk::qt::kIdOk, velk::qt::kBnClicked);
    std::mt19937 random(3);
    while (dialog.Running() && dialog.Records().GetCount() < velk::MonitorRecordStore::kCapacity) {
        if (plc.Monitor().Pending(0, 232) == 0)
            for (size_t i = 0; i < velk::sim::kMonitorQueueLimit; ++i) {
                std::vector<uint8_t> data(512);
                for (auto& b : data)
                    b = static_cast<uint8_t>(random());
                if (withFrames) {
                    // Like every frame up to its length: each is tried whole.
                    const char* like =
                        "\x02"
                        "ABCDEFGHI";
                    std::copy(like, like + 10, data.begin());
                }
                plc.QueueMonitorFrame(
                    0, 232, velk::sim::MonitoredFrame{static_cast<uint16_t>(i % 2), 3, data, 0});
            }
        dialog.OnTimer();
    }
    dialog.OnCommand(velk::monitor_id::kStop, velk::qt::kBnClicked);
    dialog.show();
    QTreeView* list = dialog.List();
    // Wide enough for every column, the Frame column included.
    list->resize(900, list->height());
    QCoreApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    for (bool hex : {true, false}) {
        dialog.ListModel().SetHexSelected(hex);
        int pages = 0;
        const auto t0 = Clock::now();
        bar->setValue(0);
        for (;;) {
            QPixmap shot = list->grab();
            ++pages;
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
        }
        const double s = Seconds(Clock::now() - t0);
        std::printf(
            "list painted end to end, %s%s: %d pages of %d rows in %.1f ms (%.2f ms a "
            "page)\n",
            hex ? "hex  " : "ASCII", withFrames ? ", Frame column of 64 frames" : "", pages,
            bar->pageStep(), s * 1e3, s * 1e3 / pages);
    }
}

// The same traffic watched with the statistics view closed and open, the
// rows named by 64 frames: the view must not slow the poll.
void StatisticsView(double seconds) {
    const velk::Image doc = SixtyFourFrames();
    for (const auto& [label, args] :
         {std::pair<const char*, std::vector<std::string>>{
              "--fast, 60-byte frames back to back",
              {"--fast", "--traffic", "0:232:rate=10000/s,size=60"}},
          {"38400 baud, 60-byte frames", {"--traffic", "0:232:rate=2000/s,size=60"}}}) {
        DialogRun closed, open;
        {
            SimLink s(args);
            if (!s.ok)
                return;
            closed = RunDialog(s, seconds, &doc, false);
        }
        {
            SimLink s(args);
            if (!s.ok)
                return;
            open = RunDialog(s, seconds, &doc, true);
        }
        const double closedRate = closed.rows / closed.wall, openRate = open.rows / open.wall;
        std::printf(
            "%s, 64 frames: statistics view closed %.2f rows/s (CPU %.1f %%), open "
            "%.2f rows/s (CPU %.1f %%, %.1f refreshes/s): open/closed %.3f\n",
            label, closedRate, 100.0 * closed.cpu / closed.wall, openRate,
            100.0 * open.cpu / open.wall, open.refreshes / open.wall, openRate / closedRate);
    }
}

// One refresh of the view at its largest: 1024 rows named by 64 frames.
void StatisticsRefresh() {
    const velk::Image doc = SixtyFourFrames();
    const velk::FrameLayouts layouts(doc);
    velk::CaptureStats stats(3, &layouts);
    std::mt19937 random(5);
    auto t0 = Clock::now();
    for (int i = 0; i < velk::MonitorRecordStore::kCapacity; ++i) {
        velk::MonitorRecord r;
        r.SetDirection(1);
        r.SetTimeStamp(static_cast<uint32_t>(i * 3));
        std::vector<uint8_t> bytes{0x02};
        const std::string constant =
            "ABCDEFGHI" + std::string(1, static_cast<char>('0' + static_cast<int>(random() % 70)));
        bytes.insert(bytes.end(), constant.begin(), constant.end());
        bytes.resize(bytes.size() + 20, 0x55);
        bytes.insert(bytes.end(), {0x03, 'F', 'F'});
        r.SetSize(static_cast<uint16_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), r.Data());
        stats.Add(r);
    }
    const double add = Seconds(Clock::now() - t0) / velk::MonitorRecordStore::kCapacity;
    std::vector<double> summaries, shows;
    velk::CMonitorStatsDlg view(nullptr);
    view.ShowModeless();
    for (int run = 0; run < 15; ++run) {
        t0 = Clock::now();
        const velk::CaptureStatsSummary s = stats.Summary();
        summaries.push_back(Seconds(Clock::now() - t0));
        t0 = Clock::now();
        view.Show(stats);
        QPixmap shot = view.grab();
        shows.push_back(Seconds(Clock::now() - t0));
    }
    std::sort(summaries.begin(), summaries.end());
    std::sort(shows.begin(), shows.end());
    std::printf(
        "statistics of 1024 rows, 64 frames: %.2f us a row added, summary %.2f ms, view "
        "filled and painted %.2f ms (medians of 15)\n",
        add * 1e6, summaries[7] * 1e3, shows[7] * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double rowSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    IdleCpu(idleSeconds);
    RowsPerSecond(rowSeconds);
    CsvExport();
    PaintList(false);
    PaintList(true);
    MatchRows();
    StatisticsView(rowSeconds);
    StatisticsRefresh();
    return 0;
}
