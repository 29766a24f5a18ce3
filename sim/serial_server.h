#pragma once

// velk-plc-sim's server: one simulated PLC on a line, one client at a time.
// The line is a new pseudo-terminal, an existing serial device (a null-modem
// cable, one end of a virtual pair) or a TCP port. What reaches the line
// differs per platform (serial_server_posix.cpp, serial_server_win32.cpp);
// the serving and the pacing of the replies are shared (serial_server.cpp).

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/plc_simulator.h"

namespace velk::sim {

struct ServerOptions {
    bool paced = true;
    int baud = 38400;
    int chunkGapMs = 2;
    bool verbose = false;
    std::string linkPath;  // a new pty only: also reachable through this symlink
    std::string device;    // --port: serve this existing serial device
    std::string listen;    // --listen HOST:PORT: serve TCP clients
};

using StopFlag = volatile std::sig_atomic_t;

// What a server reads from and writes to. Every blocking call ends early
// when a stop comes (RunUntilStopped interrupts it) and the flag is set.
class ServerLine {
  public:
    static constexpr long kInterrupted = -1;
    static constexpr long kLineGone = -2;

    virtual ~ServerLine() = default;
    // The first line of stdout: the pty's path, the device, or HOST:PORT.
    virtual std::string Name() const = 0;
    // Bytes from the client: their count; 0 when the client has left (the
    // next one may come); kInterrupted on a stop; kLineGone when the line
    // itself has ended and no client can come any more.
    virtual long Read(uint8_t* buffer, size_t size) = 0;
    // false when the client left (or a stop came) before all was written.
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    // Blocks until a client comes or a stop; false when none can come.
    virtual bool WaitForClient() = 0;
    // Sleeps until deadlineNs (MonotonicNs) unless the client leaves or a
    // stop comes first (then false).
    virtual bool PauseUntil(long long deadlineNs) = 0;
};

// Per platform.
long long MonotonicNs();
void SleepUntilNs(long long deadlineNs);
// What options name: --port, --listen, or else a new pseudo-terminal.
std::unique_ptr<ServerLine> OpenServerLine(const ServerOptions& options, const StopFlag& stop,
                                           std::string& error);
// Ctrl+C and termination set stop from now on.
void CatchStopSignals(StopFlag& stop);
// Runs serve; a stop from now on sets stop and interrupts every blocking wait
// of the line until serve has returned, so no stop is missed between a look
// at the flag and the wait that follows.
void RunUntilStopped(StopFlag& stop, const std::function<void()>& serve);

class SerialServer {
  public:
    SerialServer(PlcSimulator& plc, ServerLine& line, ServerOptions options);

    // Serves clients one after another until stop is set (true) or the line
    // has ended (false).
    bool Serve(const StopFlag& stop);

  private:
    bool Deliver(const Reply& reply, const StopFlag& stop);
    void ClientLeft();
    void Log(const char* direction, const uint8_t* data, size_t n) const;

    PlcSimulator& plc_;
    ServerLine& line_;
    ServerOptions options_;
    bool clientPresent_ = false;
    long long charNs_ = 260417;
    long long rxLineFreeNs_ = 0;  // when the bytes read so far would have arrived
};

}  // namespace velk::sim
