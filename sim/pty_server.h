#pragma once

#include <signal.h>

#include <csignal>
#include <string>

#include "sim/plc_simulator.h"

namespace velk::sim {

struct PtyServerOptions {
    bool paced = true;
    int baud = 38400;
    int chunkGapMs = 2;
    bool verbose = false;
    std::string linkPath;
};

// Serves a PlcSimulator on the master side of a new pseudo-terminal.
class PtyServer {
  public:
    PtyServer(PlcSimulator& plc, PtyServerOptions options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath_; }
    // Serves clients one after another until stop becomes non-zero. SIGINT and
    // SIGTERM set it; a thread of its own takes them and interrupts every wait
    // until the serving has ended, so the request read needs no poll before it,
    // a stop is never missed and no wait needs a time limit.
    void Run(volatile std::sig_atomic_t& stop);

  private:
    void Serve(const volatile std::sig_atomic_t& stop);
    bool Deliver(const Reply& reply, const volatile std::sig_atomic_t& stop);
    bool WriteAll(const uint8_t* data, size_t n);
    // Sleeps until deadlineNs unless the client leaves first (then false).
    bool PauseUntil(long long deadlineNs);
    // Blocks until a client opens the terminal (or a signal comes).
    void WaitForClient();
    void ClientLeft();
    void Log(const char* direction, const uint8_t* data, size_t n);

    PlcSimulator& plc_;
    PtyServerOptions options_;
    int master_ = -1;
    int openWatch_ = -1;  // inotify descriptor: the slave side is opened
    std::string slavePath_;
    bool linkMade_ = false;
    bool clientPresent_ = false;
    const volatile std::sig_atomic_t* stop_ = nullptr;
    long long charNs_ = 260417;
    long long rxLineFreeNs_ = 0;  // when the bytes read so far would have arrived
};

}  // namespace velk::sim
