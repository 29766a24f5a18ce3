#pragma once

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
    // Serves clients one after another until stop becomes non-zero.
    void Run(const volatile std::sig_atomic_t& stop);

  private:
    bool Deliver(const Reply& reply, const volatile std::sig_atomic_t& stop);
    bool WriteAll(const uint8_t* data, size_t n);
    void ClientLeft();
    bool ClientGone();  // the slave side is closed
    void Log(const char* direction, const uint8_t* data, size_t n);

    PlcSimulator& plc_;
    PtyServerOptions options_;
    int master_ = -1;
    std::string slavePath_;
    bool linkMade_ = false;
    bool clientPresent_ = false;
    long long charNs_ = 260417;
    long long rxLineFreeNs_ = 0;  // when the bytes read so far would have arrived
};

}  // namespace velk::sim
