// Unpaced round trips through socket:// measured against a raw TCP round trip
// in the same run, on loopback:
//   1. the limit: a raw client and a raw server thread (blocking waits), with
//      the request and reply sizes of the PLC-type exchange (5 and 9 bytes);
//   2. the project: Exchange through CNetPort (socket://) to the in-process
//      PLC served over TCP by a thread, and to velk-plc-sim --fast --listen;
//   in turn, several rounds, and the median ratios; then, as figures
//   only, the same exchange through ser2net to velk-plc-sim --fast over its
//   pty, raw and RFC 2217, with ser2net's character delay and without it
//   (when ser2net is installed).
// Usage: net_port_bench [exchanges-per-round]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/link/sim_process.h"
#include "../e2e/port/ser2net_process.h"
#include "app/app_state.h"
#include "bench_shell.h"
#include "link/transaction.h"
#include "port/net_port.h"
#include "port/tcp_socket.h"
#include "support/core/tcp_plc_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace net = velk::net;

constexpr char kRequest[] = "\x02j6A\x03";
constexpr char kReply[] = "\x06j341234\x04";
constexpr size_t kRequestSize = sizeof kRequest - 1;
constexpr size_t kReplySize = sizeof kReply - 1;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Reads until a byte last arrives; false when the connection ended.
bool ReadUntil(net::SocketHandle s, uint8_t last) {
    uint8_t buf[64];
    for (;;) {
        if (!net::WaitReadable(s, -1))
            return false;
        const net::Received r = net::ReceiveNow(s, buf, sizeof buf);
        if (r.gone)
            return false;
        if (r.count > 0 && buf[r.count - 1] == last)
            return true;
    }
}

// The limit: a thread answering every request with the fixed reply.
class RawTcpPair {
  public:
    RawTcpPair() {
        std::string error;
        uint16_t port = 0;
        listener_ = net::Listen("127.0.0.1", port, error);
        if (listener_ == net::kNoSocket)
            return;
        server_ = std::thread([this] {
            const net::SocketHandle s = net::Accept(listener_, 5000);
            std::string e;
            while (s != net::kNoSocket && ReadUntil(s, 0x03))
                if (!net::SendAll(s, reinterpret_cast<const uint8_t*>(kReply), kReplySize, 1000, e))
                    break;
            net::Close(s);
        });
        client_ = net::Connect("127.0.0.1", port, 2000, error);
    }
    ~RawTcpPair() {
        net::Close(client_);
        if (server_.joinable())
            server_.join();
        net::Close(listener_);
    }
    bool Ok() const { return client_ != net::kNoSocket; }
    bool RoundTrip() {
        std::string e;
        return net::SendAll(client_, reinterpret_cast<const uint8_t*>(kRequest), kRequestSize, 1000,
                            e) &&
               ReadUntil(client_, 0x04);
    }

  private:
    net::SocketHandle listener_ = net::kNoSocket;
    net::SocketHandle client_ = net::kNoSocket;
    std::thread server_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Exchanges through a CNetPort at address; the rate, or 0 when it failed.
double NetRate(velk::AppState& app, int count, int& failures) {
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        if (velk::Exchange(app.link, nullptr, "j") != velk::LinkResult::Success)
            ++failures;
    return count / Seconds(Clock::now() - t0);
}

bool Open(velk::AppState& app, const std::string& address) {
    auto port = std::make_unique<velk::CNetPort>(address);
    velk::CNetPort* p = port.get();
    app.link.port.SetCurrentPort(std::move(port));
    if (app.link.OpenPort() != 1) {
        std::fprintf(stderr, "cannot open %s: %s\n", address.c_str(), p->OpenError().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the children forked below inherit no output
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    constexpr int kRounds = 11;
    velk::bench::QuietShell shell;
    velk::platform::SteadyClock clock;
    velk::bench::NoSettings settings;

    RawTcpPair raw;
    velk::test::TcpPlcServer server(velk::test::TcpPlcServer::Mode::Raw);
    velk::AppState app(shell, clock, settings);
    velk::test::SimProcess listening({"--fast", "--listen", "127.0.0.1:0"});
    velk::AppState toSim(shell, clock, settings);
    if (!raw.Ok() || !server.Listening() || !Open(app, server.Address()) ||
        listening.Path().empty() || !Open(toSim, "socket://" + listening.Path()))
        return 1;
    int failures = 0;
    for (int i = 0; i < 200; ++i) {  // warm them up
        raw.RoundTrip();
        velk::Exchange(app.link, nullptr, "j");
        velk::Exchange(toSim.link, nullptr, "j");
    }
    std::vector<double> rawRates, ownRates, ratios, simRates, simRatios;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < perRound; ++i)
            if (!raw.RoundTrip())
                ++failures;
        const double rawRate = perRound / Seconds(Clock::now() - t0);
        const double ownRate = NetRate(app, perRound, failures);
        const double simRate = NetRate(toSim, perRound, failures);
        rawRates.push_back(rawRate);
        ownRates.push_back(ownRate);
        ratios.push_back(ownRate / rawRate);
        simRates.push_back(simRate);
        simRatios.push_back(simRate / rawRate);
        std::printf(
            "round %d: raw TCP %6.0f/s  socket:// to a thread %6.0f/s (%.3f)  to "
            "velk-plc-sim --listen %6.0f/s (%.3f)\n",
            round + 1, rawRate, ownRate, ownRate / rawRate, simRate, simRate / rawRate);
    }
    std::printf(
        "PLC-type round trips (%zu-byte request, %zu-byte reply) on loopback, median of %d "
        "rounds of %d:\n  raw TCP limit %.0f/s; socket:// to the in-process PLC on a thread "
        "%.0f/s, ratio %.3f; socket:// to velk-plc-sim --fast --listen %.0f/s, ratio %.3f; "
        "%d failed\n",
        kRequestSize, kReplySize, kRounds, perRound, Median(rawRates), Median(ownRates),
        Median(ratios), Median(simRates), Median(simRatios), failures);

    if (!velk::test::Ser2netInstalled()) {
        std::printf("ser2net is not installed: no figures through it\n");
        return failures == 0 ? 0 : 1;
    }
    for (bool charDelay : {true, false})
        for (auto kind :
             {velk::test::Ser2netProcess::Kind::Raw, velk::test::Ser2netProcess::Kind::Rfc2217}) {
            velk::test::SimProcess sim({"--fast"});
            velk::test::Ser2netProcess s2n(kind, sim.Path(), charDelay);
            velk::AppState through(shell, clock, settings);
            if (sim.Path().empty() || !s2n.Ready() || !Open(through, s2n.Address()))
                return 1;
            int failed = 0;
            NetRate(through, 200, failed);
            const double rate = NetRate(through, perRound, failed);
            std::printf(
                "through ser2net (chardelay %s) to velk-plc-sim --fast, %s: %.0f/s (%.3f of "
                "the raw TCP limit), %d failed\n",
                charDelay ? "on, its default" : "off",
                kind == velk::test::Ser2netProcess::Kind::Raw ? "socket://" : "rfc2217://", rate,
                rate / Median(rawRates), failed);
            failures += failed;
        }
    return failures == 0 ? 0 : 1;
}
