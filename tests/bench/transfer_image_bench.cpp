// The largest frame image (64 frames of 8 segments, 24068 bytes) written to a
// module of velk-plc-sim at its paced 38400 baud as Online > Write (All) does
// it (the version check, the question, the Stop, the basic parameters,
// frame.dwn and its blocks), then read back as Online > Read (All) does.
//
// For each side: the elapsed time against the wire time of the same bytes
// (requests and replies, 10 bits a byte at 38400 baud), and where the rest
// went. Ours: building and sending each request, and from a reply's EOT to
// the next request (the questions, frame.dwn, the checks, the next block).
// The line's: from the end of a request to its reply's EOT beyond their wire
// time, which is the pseudo-terminal's and the simulator's wake-ups.
//
//   transfer_image_bench [--gui]   --gui: with the editor's shell, its progress
//                                  window shown and events dispatched between
//                                  blocks (on QT_QPA_PLATFORM, e.g. offscreen)

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "app/app_state.h"
#include "bench_shell.h"
#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "online/read_write.h"
#include "platform/qt/qt_shell.h"
#include "port/serial_port.h"
#include "support/core/temp_dir.h"
#include "transfer_timing.h"

namespace {

using namespace velk;
using namespace velk::bench;

using bench::NoSettings;
using bench::QuietShell;

// The editor's shell with its progress window, the questions answered OK.
class AnsweringQtShell final : public qt::QtShell {
  public:
    using QtShell::Message;
    platform::Answer Message(platform::WindowRef, const platform::MessageSpec& spec) override {
        std::fprintf(stderr, "%s: %s\n", spec.CaptionOrDefault().c_str(), spec.text.c_str());
        return platform::Answer::Ok;
    }
    // Timed: the dispatch before each block waits on the line's time.
    void PumpMessages() override {
        const auto t = Clock::now();
        QtShell::PumpMessages();
        pumpSeconds += Seconds(Clock::now() - t);
        ++pumps;
    }
    double pumpSeconds = 0;
    int pumps = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool gui = argc > 1 && std::string(argv[1]) == "--gui";
    std::unique_ptr<QCoreApplication> qapp;  // QSerialPort wants one
    if (gui)
        qapp = std::make_unique<QApplication>(argc, argv);
    else
        qapp = std::make_unique<QCoreApplication>(argc, argv);
    velk::test::SimProcess sim({"--slot", "1=V3.1"});  // paced at 38400 baud
    if (sim.Path().empty()) {
        std::fprintf(stderr, "velk-plc-sim did not start\n");
        return 1;
    }
    velk::test::TempDir folder;  // frame.dwn goes here
    QuietShell quiet;
    AnsweringQtShell qtShell;
    platform::Shell& shell = gui ? static_cast<platform::Shell&>(qtShell) : quiet;
    platform::SteadyClock clock;
    NoSettings settings;
    AppState app(shell, clock, settings);
    app.document.folders.programFolder = folder.path().string();
    auto serial = std::make_unique<CSerialPort>(&settings);
    serial->SetDevicePath(sim.Path());
    auto timing = std::make_unique<TimingPort>(std::move(serial));
    TimingPort* port = timing.get();
    app.link.port.SetCurrentPort(std::move(timing));
    if (port->OpenPort() != 1) {
        std::fprintf(stderr, "cannot open %s\n", sim.Path().c_str());
        return 1;
    }

    Image& working = app.document.document.working;
    FillLargest(working);
    const std::vector<uint8_t> image = DownloadImageBytes(working);
    const Image written = working;
    std::printf("image: %zu bytes%s\n", image.size(), gui ? ", the editor's shell" : "");

    LinkTarget target{1, kChannel232, kOptionAll};
    auto t0 = Clock::now();
    const Outcome wrote = RunWriteCommand(app.link, app.document, nullptr, target, kChannel232, -1);
    const double writeSeconds = Seconds(Clock::now() - t0);
    const size_t afterWrite = port->exchanges.size();

    // Read into a cleared document, as into a new one.
    ResetToDefaults(working);
    t0 = Clock::now();
    const Outcome read = RunReadCommand(app.link, app.document, nullptr, target);
    const double readSeconds = Seconds(Clock::now() - t0);

    if (!wrote || !read) {
        std::fprintf(stderr, "transfer failed\n");
        return 1;
    }
    Image back = working;
    ComputeImageLinks(back);
    const bool same = DownloadImageBytes(back) == image &&
                      std::equal(back.data() + doc::kBasicParamsOffset,
                                 back.data() + doc::kBasicParamsOffset + doc::kBasicParamsSize,
                                 written.data() + doc::kBasicParamsOffset);
    std::printf("read back %s\n", same ? "identical" : "DIFFERENT");

    if (gui)
        std::printf("of ours: %d dispatches of events before a block, %.1f ms\n", qtShell.pumps,
                    qtShell.pumpSeconds * 1e3);
    Report("write", port->exchanges, 0, afterWrite, writeSeconds);
    Report("read", port->exchanges, afterWrite, port->exchanges.size(), readSeconds);
    return same ? 0 : 1;
}
