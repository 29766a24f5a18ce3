// The soak: the monitor poll and repeated write/read cycles through
// CSerialPort against velk-plc-sim --fast with a share of its exchanges
// spoiled at random, for a given time. Prints exchanges, failures by kind and
// the resident memory of both processes at the start and the end, and a line
// a minute in between. Not a test: `./dev soak [MINUTES]` runs it.
// Usage: velk_soak [MINUTES] [FAULT-RATE]   (defaults 10 and 0.01)
// Exit status 1 when a transfer reported success with other bytes than were
// written, or the link could not be set up.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../bench/bench_shell.h"
#include "../e2e/link/sim_process.h"
#include "link/block_transfer.h"
#include "link/link_session.h"
#include "link/transaction.h"
#include "monitor/monitor_poll.h"
#include "monitor/monitor_record_store.h"
#include "platform/clock.h"
#include "port/serial_port.h"

namespace {

using namespace velk;
using SteadyTime = std::chrono::steady_clock;

// Counts the messages by text and shows none.
class CountingShell final : public platform::Shell {
  public:
    // Keeps only the text of the latest box. The loop in main clears it before each transfer, so
    // text found there afterwards belongs to that transfer and can name its failure. Answering Ok
    // at once, whatever the buttons, keeps the run from waiting for a user.
    platform::Answer Message(platform::WindowRef, const platform::MessageSpec& spec) override {
        last = spec.text;
        return platform::Answer::Ok;
    }
    void Trace(std::string_view) override {}
    void Beep() override {}
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override {}
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef, int*) override {
        return nullptr;
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}
    std::string last;
};

using bench::CountingPort;
using bench::NoSettings;

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// newly added result; a value outside the enumeration ends at the "?" below.
const char* ResultName(LinkResult r) {
    switch (r) {
        case LinkResult::Success:
            return "success";
        case LinkResult::NoResponse:
            return "no response";
        case LinkResult::BadChecksum:
            return "bad checksum";
        case LinkResult::NoEot:
            return "no EOT";
        case LinkResult::NakReceived:
            return "NAK";
        case LinkResult::WrongCommand:
            return "wrong command";
        case LinkResult::LibraryWriteFailed:
            return "library write failed";
        case LinkResult::UnknownResponse:
            return "unknown response";
        case LinkResult::UnsupportedPlc:
            return "unsupported PLC";
    }
    return "?";
}

// Reads the kernel's status text of the process. The label is 6 characters long, and atol skips
// the blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives 5120. A process that has
// gone leaves no file to open, the loop does not run and the result is -1.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Figures {
    uint64_t polls = 0, stored = 0, cycles = 0, cyclesChecked = 0, mismatches = 0;
    std::map<std::string, uint64_t> failures;  // by kind: where it happened, what it was
    uint64_t FailureCount() const {
        uint64_t n = 0;
        for (const auto& [k, v] : failures)
            n += v;
        return n;
    }
};

// Builds the key under which equal failures add up. A link result other than Success names itself,
// as in "write: NAK". With Success the link gave no reason, so the message text becomes the kind,
// or "?" when no message came.
void CountFailure(Figures& f, const char* where, LinkResult result, const std::string& shown) {
    std::string kind = std::string(where) + ": ";
    kind += result != LinkResult::Success ? ResultName(result) : shown.empty() ? "?" : shown;
    ++f.failures[kind];
}

}  // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::string rate = argc > 2 ? argv[2] : "0.01";
    // Written as a negation so that NaN is refused too, which minutes <= 0 would let through. Text
    // that is no number comes out of atof as 0 and ends here as well.
    if (!(minutes > 0)) {
        std::fprintf(stderr, "usage: velk_soak [MINUTES] [FAULT-RATE]\n");
        return 2;
    }

    // The process id in the name keeps the logs of soaks running side by side apart.
    const std::string simLog = "/tmp/velk-soak-sim-" + std::to_string(getpid()) + ".log";
    velk::test::SimProcess sim(
        {"--fast", "--slot", "0=V3.1", "--traffic", "0:232:rate=200/s,size=8..48", "--fault-rate",
         rate, "--fault-seed", "7"},
        VELK_PLC_SIM_PATH, simLog);
    if (sim.Path().empty()) {
        std::fprintf(stderr, "velk_soak: velk-plc-sim did not start\n");
        return 1;
    }

    EnsureQtCoreApplication();
    CountingShell shell;
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    NoSettings settings;
    auto serial = std::make_unique<CSerialPort>(&settings);
    serial->SetDevicePath(sim.Path());
    auto counting = std::make_unique<CountingPort>(std::move(serial));
    // The session takes over the port in the next line, so this plain pointer is kept to read the
    // write count later. It is valid only while the session holds that port.
    CountingPort* port = counting.get();
    link.port.SetCurrentPort(std::move(counting));
    if (link.OpenPort() != 1) {
        std::fprintf(stderr, "velk_soak: cannot open %s\n", sim.Path().c_str());
        return 1;
    }

    Figures f;
    MonitorRecordStore store;
    const MonitorTarget target{0, kMonitorChannel232, DecodeFullRecord};
    std::mt19937 random(3);
    std::vector<uint8_t> got;

    // Taken once the port is open and before the first poll, so memory used for setting up does
    // not show as growth.
    const long clientStart = RssKb(getpid()), simStart = RssKb(sim.Pid());
    std::printf("soak: %.1f min against %s, fault rate %s\n", minutes, sim.Path().c_str(),
                rate.c_str());
    std::printf("start: VmRSS client %ld kB, simulator %ld kB\n", clientStart, simStart);
    std::fflush(stdout);

    const auto begin = SteadyTime::now();
    // Going through a duration of double seconds allows fractions of a minute: 0.5 gives 30
    // seconds. The end is tested only between rounds, so the run can last longer by the rest of a
    // round.
    const auto end = begin + std::chrono::duration_cast<SteadyTime::duration>(
                                 std::chrono::duration<double>(minutes * 60));
    auto nextReport = begin + std::chrono::minutes(1);
    while (SteadyTime::now() < end) {
        // The monitor, as the dialog's ticks would run it.
        for (int i = 0; i < 100; ++i) {
            shell.last.clear();
            const PollResult r = PollMonitor(link, nullptr, target, store);
            ++f.polls;
            if (r.stored)
                ++f.stored;
            // A full store is expected in a long run and is no failure: emptying it makes room for
            // the polls that follow.
            if (r.outcome == PollOutcome::StoreFull)
                store.Clear();
            else if (r.outcome == PollOutcome::Failed)
                CountFailure(f, "monitor", r.link, shell.last);
            else if (r.outcome == PollOutcome::EndedByModule)
                ++f.failures["monitor: ended by module"];
        }

        // A write of a frame image of random length, read back.
        const int size = std::uniform_int_distribution<int>(4, 3000)(random);
        std::vector<uint8_t> image(static_cast<size_t>(size));
        for (auto& b : image)
            b = static_cast<uint8_t>(random());
        // The first two bytes hold the number of bytes after them, low byte first: size 3000 gives
        // 2998, stored as B6 0B. This must follow the random fill, which would overwrite it. The
        // smallest size, 4, leaves two bytes behind the length.
        image[0] = static_cast<uint8_t>((size - 2) & 0xFF);
        image[1] = static_cast<uint8_t>((size - 2) >> 8);
        ++f.cycles;
        shell.last.clear();
        const Outcome written = SendBlocks(link, nullptr, 0, kAreaFrames232, image.data(), size);
        // After a failed write the contents of the area are unknown, so reading back would prove
        // nothing. The continue also passes over the report below, which then comes at the end of
        // a later round that succeeds.
        if (!written) {
            CountFailure(f, "write", written.result, shell.last);
            continue;
        }
        shell.last.clear();
        // Reset in each round because got keeps the bytes of the round before. If the callback
        // never runs, 0 differs from any size drawn and the cycle counts as a mismatch.
        int32_t received = 0;
        const Outcome read =
            ReceiveBlocks(link, nullptr, 0, kAreaFrames232, [&](const uint8_t* p, int32_t n) {
                received = n;
                got.assign(p, p + n);
            });
        if (!read) {
            CountFailure(f, "read", read.result, shell.last);
            continue;
        }
        ++f.cyclesChecked;
        // Reached only when both transfers reported success, so a difference here is corruption
        // nobody noticed. Failures that were reported are expected with faults injected and leave
        // the exit status alone.
        if (received != size || got != image)
            ++f.mismatches;

        if (SteadyTime::now() >= nextReport) {
            // Moves on from the planned time, not from now, so a late report does not shift those
            // after it.
            nextReport += std::chrono::minutes(1);
            const double m = std::chrono::duration<double>(SteadyTime::now() - begin).count() / 60;
            std::printf(
                "%5.1f min: %llu exchanges, %llu failures, %llu read-back mismatches, "
                "VmRSS client %ld kB, simulator %ld kB\n",
                m, static_cast<unsigned long long>(port->writes),
                static_cast<unsigned long long>(f.FailureCount()),
                static_cast<unsigned long long>(f.mismatches), RssKb(getpid()), RssKb(sim.Pid()));
            std::fflush(stdout);
        }
    }

    // Both figures are read while the simulator still runs; once it has ended its entry under
    // /proc is gone and RssKb would give -1.
    const long clientEnd = RssKb(getpid()), simEnd = RssKb(sim.Pid());
    link.port.GetCurrentPort()->ClosePort();
    // Ended before its log is printed and deleted below.
    sim.Stop(SIGTERM);

    std::printf(
        "\nexchanges: %llu (%llu monitor polls, %llu rows stored; %llu write/read cycles, "
        "%llu read back whole)\n",
        static_cast<unsigned long long>(port->writes), static_cast<unsigned long long>(f.polls),
        static_cast<unsigned long long>(f.stored), static_cast<unsigned long long>(f.cycles),
        static_cast<unsigned long long>(f.cyclesChecked));
    std::printf("failures: %llu\n", static_cast<unsigned long long>(f.FailureCount()));
    for (const auto& [kind, n] : f.failures)
        std::printf("  %-50s %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
    std::printf("read back other bytes than written: %llu\n",
                static_cast<unsigned long long>(f.mismatches));
    std::ifstream log(simLog);
    std::string line;
    while (std::getline(log, line))
        std::printf("%s\n", line.c_str());
    unlink(simLog.c_str());
    std::printf("VmRSS client: %ld kB at start, %ld kB at end (%+ld kB)\n", clientStart, clientEnd,
                clientEnd - clientStart);
    std::printf("VmRSS simulator: %ld kB at start, %ld kB at end (%+ld kB)\n", simStart, simEnd,
                simEnd - simStart);
    return f.mismatches == 0 ? 0 : 1;
}
