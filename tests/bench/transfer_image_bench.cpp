// Writes the largest frame image (64 frames of 8 segments, 24068 bytes) to a
// module of velk-plc-sim at its paced 38400 baud and reads it back, then
// prints the elapsed time against the wire time of the same bytes (requests
// and replies, 10 bits per byte at 38400 baud).

#include <QCoreApplication>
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
#include "link/block_transfer.h"
#include "port/serial_port.h"

namespace {

using namespace velk;

using bench::NoSettings;
using bench::QuietShell;

using bench::CountingPort;

void FillLargest(Image& w) {
    ResetToDefaults(w);
    for (int n = 0; n < kFrameCount; ++n) {
        FrameRecord r = FrameRecord::From(w, n);
        r.SetName("FRAME" + std::to_string(n));
        r.SetDirection(n % 2 ? 2 : 1);
        for (int k = 0; k < kSegmentCount; ++k) {
            uint8_t* s = r.data() + rec::kSegments + kSegmentSize * k;
            std::memset(s, 0, kSegmentSize);
            s[rec::kSegType] = static_cast<uint8_t>(SegmentType::ConstAscii);
            const std::string text =
                "SEGMENT " + std::to_string(k) + " OF FRAME " + std::to_string(n);
            std::memcpy(s + rec::kSegData, text.data(), text.size());
            s[rec::kSegSize] = static_cast<uint8_t>(text.size());
        }
        r.StoreTo(w, n);
    }
    ComputeImageLinks(w);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);                 // QSerialPort wants one
    velk::test::SimProcess sim({"--slot", "1=V3.1"});  // paced at 38400 baud
    if (sim.Path().empty()) {
        std::fprintf(stderr, "velk-plc-sim did not start\n");
        return 1;
    }
    QuietShell shell;
    platform::SteadyClock clock;
    NoSettings settings;
    AppState app(shell, clock, settings);
    auto serial = std::make_unique<CSerialPort>(&settings);
    serial->SetDevicePath(sim.Path());
    auto counting = std::make_unique<CountingPort>(std::move(serial));
    CountingPort* port = counting.get();
    app.link.port.SetCurrentPort(std::move(counting));
    if (port->OpenPort() != 1) {
        std::fprintf(stderr, "cannot open %s\n", sim.Path().c_str());
        return 1;
    }

    FillLargest(app.document.document.working);
    const std::vector<uint8_t> image = DownloadImageBytes(app.document.document.working);
    std::printf("image: %zu bytes\n", image.size());

    struct Leg {
        const char* name;
        double seconds;
        int64_t bytes;
    };
    std::vector<Leg> legs;
    using Clock = std::chrono::steady_clock;

    auto t0 = Clock::now();
    const bool wrote = SendBlocks(app.link, nullptr, 1, kAreaFrames232, image.data(),
                                  static_cast<int32_t>(image.size()));
    legs.push_back({"write", std::chrono::duration<double>(Clock::now() - t0).count(),
                    port->sent + port->received});
    const int64_t afterWrite = port->sent + port->received;

    std::vector<uint8_t> back;
    t0 = Clock::now();
    const bool read =
        ReceiveBlocks(app.link, nullptr, 1, kAreaFrames232,
                      [&](const uint8_t* img, int32_t n) { back.assign(img, img + n); });
    legs.push_back({"read", std::chrono::duration<double>(Clock::now() - t0).count(),
                    port->sent + port->received - afterWrite});

    if (!wrote || !read || shell.messages != 0) {
        std::fprintf(stderr, "transfer failed\n");
        return 1;
    }
    const bool same = back == image;
    std::printf("read back %zu bytes, %s\n", back.size(), same ? "identical" : "DIFFERENT");

    double totalSeconds = 0, totalWire = 0;
    for (const Leg& l : legs) {
        const double wire = static_cast<double>(l.bytes) * 10.0 / 38400.0;
        totalSeconds += l.seconds;
        totalWire += wire;
        std::printf("%-5s %7lld bytes on the line  elapsed %7.3f s  wire %7.3f s  ratio %.3f\n",
                    l.name, static_cast<long long>(l.bytes), l.seconds, wire, l.seconds / wire);
    }
    std::printf("total elapsed %.3f s  wire %.3f s  ratio %.3f\n", totalSeconds, totalWire,
                totalSeconds / totalWire);
    return same ? 0 : 1;
}
