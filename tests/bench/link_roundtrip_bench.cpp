// Round trips over a pseudo-terminal, measured against the limit in the same run.
//   1. the limit: a raw client and a raw server process on a pty pair (raw
//      mode, blocking reads), with the request and reply sizes of the
//      PLC-type exchange (5 and 9 bytes);
//   2. the project: Exchange through CSerialPort to velk-plc-sim --fast, with
//      the client's system calls per exchange;
//   the two in turn, several rounds, and the median ratio;
//   3. paced at 38400 baud 8N1: block-sized exchanges (a 60-byte block write
//      and its 5-byte reply) against the wire time of the same bytes.
// Usage: link_roundtrip_bench [exchanges-per-round] [block-count]

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "app/app_state.h"
#include "bench_shell.h"
#include "link/transaction.h"
#include "port/serial_port.h"
#include "support/core/syscall_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

// The escape \x02 ends at j because j is no hex digit. A digit or a letter from a to f directly
// after it would become part of the escape.
constexpr char kRequest[] = "\x02j6A\x03";
constexpr char kReply[] = "\x06j341234\x04";
// sizeof counts the terminating zero of the literal, hence the - 1: 5 bytes for the request and 9
// for the reply.
constexpr size_t kRequestSize = sizeof kRequest - 1;
constexpr size_t kReplySize = sizeof kReply - 1;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Collects bytes until a read ends with the given one, since one message may arrive in several
// pieces. Only the final byte of each read is compared, which is enough because each side waits
// for the other and nothing follows the terminator. Returns false on end of file, on an error or
// when the buffer is full.
bool ReadUntil(int fd, char* buf, size_t size, char last) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buf + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
        if (buf[got - 1] == last)
            return true;
    }
    return false;
}

// The limit: a server process answering every request on the master side.
class RawPair {
  public:
    // An early return leaves server_ at -1, which Ok() reports. A failed fork has the same effect.
    RawPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(slave_, &tio);
        // Without raw mode the terminal would echo the bytes and hold input back until a newline,
        // and neither message contains one.
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
        server_ = fork();
        if (server_ == 0) {
            // The child must not keep the slave open: the read on the master ends only when the
            // last slave descriptor is closed.
            close(slave_);
            char buf[64];
            while (ReadUntil(master_, buf, sizeof buf, '\x03'))
                if (write(master_, kReply, kReplySize) != static_cast<ssize_t>(kReplySize))
                    break;
            // _exit skips the exit handlers and the buffered output that the child copied from its
            // parent.
            _exit(0);
        }
    }
    ~RawPair() {
        // The check matters because server_ starts at -1, and kill with -1 signals every process
        // the caller may signal. The wait afterwards collects the child so that no zombie remains.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }
    bool Ok() const { return server_ > 0 && slave_ >= 0; }
    bool RoundTrip() {
        char buf[64];
        return write(slave_, kRequest, kRequestSize) == static_cast<ssize_t>(kRequestSize) &&
               ReadUntil(slave_, buf, sizeof buf, '\x04');
    }

  private:
    int master_ = -1, slave_ = -1;
    pid_t server_ = -1;
};

// Builds the text of one block write: a 12-character head and 60 data bytes as 120 hex digits. For
// index 0 of 200 the head is z20022, 11, 00, 3C; the last block, index 199, has 00 in place of 11
// and 63 for 199 % 100 = 99. 3C is 60 in hex, the count of the loop below, so change the two
// together.
std::string BlockWrite(int index, int count) {
    char head[16];
    std::snprintf(head, sizeof head, "z20022%s%02X3C", index + 1 < count ? "11" : "00",
                  index % 100);
    std::string chars = head;
    for (int i = 0; i < 60; ++i) {
        char hex[3];
        // The mask keeps the value to two digits, which is all that hex has room for beside the
        // terminating zero.
        std::snprintf(hex, sizeof hex, "%02X", (index * 7 + i) & 0xFF);
        chars += hex;
    }
    return chars;
}

// Members are destroyed in reverse order, so app and its port go first, while the simulator is
// still running.
struct Link {
    std::unique_ptr<velk::test::SimProcess> sim;
    std::unique_ptr<velk::AppState> app;
};

// Starts a simulator and opens a port to it. The shell, clock and settings must outlive the link;
// main declares them first, so they are destroyed last. On failure the link stays partly filled,
// and its destructor cleans up.
bool Connect(Link& link, std::vector<std::string> args, velk::platform::Shell& shell,
             velk::platform::Clock& clock, velk::platform::Settings& settings) {
    link.sim = std::make_unique<velk::test::SimProcess>(std::move(args));
    if (link.sim->Path().empty()) {
        std::fprintf(stderr, "velk-plc-sim did not start\n");
        return false;
    }
    link.app = std::make_unique<velk::AppState>(shell, clock, settings);
    auto port = std::make_unique<velk::CSerialPort>(&settings);
    // The path is known only once the simulator runs, and it has to be set before the port is
    // moved into the link and opened.
    port->SetDevicePath(link.sim->Path());
    link.app->link.port.SetCurrentPort(std::move(port));
    if (link.app->link.OpenPort() != 1) {
        std::fprintf(stderr, "cannot open %s\n", link.sim->Path().c_str());
        return false;
    }
    return true;
}

// Takes a copy, so the caller's order is kept. An odd count gives the true middle (index 5 of 11),
// an even one the upper of the two middle values. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi returns 0 for text that is no number; max raises that to 1, so the divisions by this
    // count below never meet zero.
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int blockCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    constexpr int kRounds = 11;
    velk::EnsureQtCoreApplication();
    velk::bench::QuietShell shell;
    velk::platform::SteadyClock clock;
    velk::bench::NoSettings settings;

    RawPair raw;
    Link fast;
    if (!raw.Ok() || !Connect(fast, {"--fast"}, shell, clock, settings))
        return 1;
    // Warm both up.
    for (int i = 0; i < 200; ++i) {
        // The results are ignored: this only keeps the cost of the first exchanges out of the
        // measured rounds.
        raw.RoundTrip();
        velk::Exchange(fast.app->link, nullptr, "j");
    }

    std::vector<double> rawRates, ownRates, ratios;
    int failures = 0;
    int64_t calls = 0, polls = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Raw and project loops alternate within each round, so a change in machine load touches
        // both sides of a ratio about equally.
        auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            if (!raw.RoundTrip())
                ++failures;
        const double rawRate = perRound / Seconds(Clock::now() - t0);

        velk::test::SyscallCounter counter;
        t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            if (velk::Exchange(fast.app->link, nullptr, "j") != velk::LinkResult::Success)
                ++failures;
        const double ownRate = perRound / Seconds(Clock::now() - t0);
        calls += counter.Calls();
        polls += counter.Polls();

        rawRates.push_back(rawRate);
        ownRates.push_back(ownRate);
        // The ratio is taken per round and its median printed, which need not equal the quotient
        // of the two median rates.
        ratios.push_back(ownRate / rawRate);
        std::printf(
            "round %d: raw pty %6.0f/s  CSerialPort to velk-plc-sim --fast %6.0f/s  ratio %.3f\n",
            round + 1, rawRate, ownRate, ownRate / rawRate);
    }
    // Exchanges over all rounds, failed ones included: the default of 2000 gives 22000.
    const double exchanges = static_cast<double>(perRound) * kRounds;
    std::printf(
        "PLC-type round trips (%zu-byte request, %zu-byte reply), median of %d rounds of %d:\n"
        "  raw pty limit %.0f/s, project %.0f/s, ratio %.3f; %.2f system calls per exchange"
        " (%.2f polls), %d failed\n",
        kRequestSize, kReplySize, kRounds, perRound, Median(rawRates), Median(ownRates),
        Median(ratios), calls / exchanges, polls / exchanges, failures);

    Link paced;
    if (!Connect(paced, {}, shell, clock, settings))
        return 1;
    long requestBytes = 0, replyBytes = 0;
    // The first part has already printed its failures, so the count starts again for the paced
    // part.
    failures = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < blockCount; ++i) {
        velk::BuildRequest(paced.app->link, BlockWrite(i, blockCount));
        // Has to be read before the reply arrives, because the same buffer then supplies the reply
        // length below.
        requestBytes += paced.app->link.linkBuffer.GetLength();
        velk::SendRequest(paced.app->link);
        int32_t dataLength = 0;
        if (velk::WaitReply(paced.app->link, nullptr, dataLength) != velk::LinkResult::Success)
            ++failures;
        replyBytes += paced.app->link.linkBuffer.GetLength();
    }
    const double s = Seconds(Clock::now() - t0);
    // With 8N1 each byte takes ten bits on the line: a start bit, eight data bits and a stop bit.
    // At 38400 baud, 3840 bytes take one second. Requests and replies are added up because they
    // take turns; a ratio near 1 means that little time passes beyond the transfer itself.
    const double wire = (requestBytes + replyBytes) * 10.0 / 38400.0;
    std::printf(
        "paced: %d block exchanges (%ld-byte requests, %ld-byte replies) in %.3f s; "
        "wire time at 38400 8N1 %.3f s; ratio %.4f, %d failed\n",
        blockCount, requestBytes / blockCount, replyBytes / blockCount, s, wire, s / wire,
        failures);
    return 0;
}
