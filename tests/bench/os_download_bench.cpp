// Downloads a 256 KiB OS image to a module of velk-plc-sim at its paced
// 38400 baud, then prints the elapsed time against the wire time of the same
// requests and replies (10 bits a byte at 38400 baud).

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "bench_shell.h"
#include "link/crc16.h"
#include "link/link_session.h"
#include "online/os_download.h"
#include "platform/clock.h"
#include "port/serial_port.h"
#include "support/core/temp_dir.h"

namespace {

using namespace velk;

using bench::CountingPort;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);                 // QSerialPort wants one
    velk::test::SimProcess sim({"--slot", "1=V3.1"});  // paced at 38400 baud
    if (sim.Path().empty()) {
        std::fprintf(stderr, "velk-plc-sim did not start\n");
        return 1;
    }
    bench::QuietShell shell;
    bench::NoSettings settings;
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    auto serial = std::make_unique<CSerialPort>(&settings);
    serial->SetDevicePath(sim.Path());
    // CountingPort wraps the serial port and takes it over. The plain pointer is fetched before
    // the move into the link, which owns the port from then on; it is used below for the totals
    // while the link is alive.
    auto counting = std::make_unique<CountingPort>(std::move(serial));
    CountingPort* port = counting.get();
    link.port.SetCurrentPort(std::move(counting));
    if (link.OpenPort() != 1) {
        std::fprintf(stderr, "cannot open %s\n", sim.Path().c_str());
        return 1;
    }

    std::vector<uint8_t> image(256 * 1024);
    // A linear congruential generator with a fixed seed, wrapping at 32 bits, makes the same image
    // every run. Bits 16 to 23 are used, as the lowest bits of such a generator repeat after short
    // periods. The first state is 0x41C67EA6, so the first byte is C6.
    uint32_t seed = 1;
    for (auto& b : image) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    velk::test::TempDir dir;
    const std::string path = dir.File("os.bin");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // DownloadOs opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    std::printf("image: %zu bytes, CRC %04X\n", image.size(),
                Crc16Modbus(image.data(), image.size()));

    const auto t0 = std::chrono::steady_clock::now();
    const OsDownloadOutcome outcome = DownloadOs(link, nullptr, OsTargetFor(1, kChannel232), path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // "Completed." is the one box a successful download shows.
    if (!OsDownloadSucceeded(outcome) || shell.messages != 1) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    // Both directions are added up, as if requests and replies never overlapped. At 3840 bytes a
    // second, 262144 bytes would take 68.3 s before any framing or replies.
    const int64_t bytes = port->sent + port->received;
    const double wire = static_cast<double>(bytes) * 10.0 / 38400.0;
    std::printf("requests %lld bytes, replies %lld bytes on the line\n",
                static_cast<long long>(port->sent), static_cast<long long>(port->received));
    std::printf("elapsed %.3f s  wire %.3f s  ratio %.4f (%+.2f %%)\n", seconds, wire,
                seconds / wire, (seconds / wire - 1.0) * 100.0);
    return 0;
}
