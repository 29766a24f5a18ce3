// The largest frame image (64 frames of 8 segments, 24068 bytes) written to
// and read back from a module through the Windows USB port, on the PLC
// driver's stand-in: a COM port of the wine prefix mapped to the pty of a
// Linux velk-plc-sim at its paced 38400 baud (tests/e2e/port). As
// tests/bench/transfer_image_bench does it on Linux: for each side the
// elapsed time against the wire time of the same bytes, and where the rest
// went (ours: building and sending each request and what comes between a
// reply and the next request; the line's: from the end of a request to its
// reply's EOT beyond their wire time).
//
// Run under wine with VELK_PLC_SIM and WINEPREFIX set (tests/windows/wine-run
// sets the prefix): velk-plc-sim's pty becomes VELK_TEST_COM (default COM12).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/transfer_timing.h"
#include "document/download_image.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "e2e/port/win32_usb_stand_in.h"
#include "e2e/port/wine_sim_process.h"
#include "online/read_write.h"
#include "platform/clock.h"
#include "port/usb_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace {

using namespace velk;
using namespace velk::bench;

}  // namespace

int main() {
    velk::test::WineSimProcess sim(velk::test::UsbStandInCom(), {"--slot", "1=V3.1"});
    if (!sim.Error().empty()) {
        std::fprintf(stderr, "velk-plc-sim: %s\n", sim.Error().c_str());
        return 1;
    }
    velk::test::TempDir folder;        // frame.dwn goes here
    velk::test::RecordingShell shell;  // the questions answered OK
    platform::SteadyClock clock;
    velk::test::MemorySettings settings;
    AppState app(shell, clock, settings);
    app.document.folders.programFolder = folder.path().string();
    auto backend = std::make_shared<CWin32UsbBackend>(velk::test::UsbStandInCom());
    auto usb = std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, nullptr);
    usb->ConfigurePort(PortSettings{});
    auto timing = std::make_unique<TimingPort>(std::move(usb));
    TimingPort* port = timing.get();
    app.link.port.SetCurrentPort(std::move(timing));
    if (port->OpenPort() != 1) {
        std::fprintf(stderr, "cannot open the USB port on %s\n",
                     velk::test::UsbStandInCom().c_str());
        return 1;
    }

    Image& working = app.document.document.working;
    FillLargest(working);
    const std::vector<uint8_t> image = DownloadImageBytes(working);
    const Image written = working;
    std::printf(
        "image: %zu bytes, the Windows USB port on %s (velk-plc-sim paced at 38400 "
        "baud)\n",
        image.size(), velk::test::UsbStandInCom().c_str());

    LinkTarget target{1, kChannel232, kOptionAll};
    auto t0 = Clock::now();
    const Outcome wrote = RunWriteCommand(app.link, app.document, nullptr, target, kChannel232, -1);
    const double writeSeconds = Seconds(Clock::now() - t0);
    const size_t afterWrite = port->exchanges.size();

    ResetToDefaults(working);
    t0 = Clock::now();
    const Outcome read = RunReadCommand(app.link, app.document, nullptr, target);
    const double readSeconds = Seconds(Clock::now() - t0);
    if (!wrote || !read) {
        std::fprintf(stderr, "transfer failed\n");
        for (const auto& b : shell.boxes)
            std::fprintf(stderr, "  box: %s\n", b.spec.text.c_str());
        return 1;
    }
    Image back = working;
    ComputeImageLinks(back);
    const bool same = DownloadImageBytes(back) == image &&
                      std::equal(back.data() + doc::kBasicParamsOffset,
                                 back.data() + doc::kBasicParamsOffset + doc::kBasicParamsSize,
                                 written.data() + doc::kBasicParamsOffset);
    std::printf("read back %s\n", same ? "identical" : "DIFFERENT");
    Report("write", port->exchanges, 0, afterWrite, writeSeconds);
    Report("read", port->exchanges, afterWrite, port->exchanges.size(), readSeconds);
    return same ? 0 : 1;
}
