#pragma once

// Debian's ser2net in front of a simulator's pty, with a config of its own on
// a port the system picked: a raw TCP accepter (socket://) or an RFC 2217 one
// (rfc2217://). The device is set to 9600 baud, so a client that does not set
// the loader line's 38400 leaves it there.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "port/tcp_socket.h"
#include "support/core/temp_dir.h"

namespace velk::test {

inline bool Ser2netInstalled() {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"})
        if (::access((std::string(dir) + "ser2net").c_str(), X_OK) == 0)
            return true;
    return false;
}

inline constexpr const char* kNoSer2net =
    "ser2net is not installed (./dev test installs it): the network ports' e2e tests need it";

class Ser2netProcess {
  public:
    enum class Kind { Raw, Rfc2217 };

    // charDelay false: ser2net sends what the device gave at once, instead of
    // waiting two characters' time (at least 1 ms) for more.
    Ser2netProcess(Kind kind, const std::string& device, bool charDelay = true) : kind_(kind) {
        std::string error;
        net::Close(net::Listen("127.0.0.1", port_, error));  // a free port, given back
        const std::string config = dir_.File("ser2net.yaml");
        std::ofstream(config) << "connection: &velk\n"
                              << "  accepter: "
                              << (kind == Kind::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
                              << "127.0.0.1," << port_ << "\n"
                              << "  connector: serialdev," << device << ",9600n81,local\n"
                              << "  options:\n"
                              << "    chardelay: " << (charDelay ? "true" : "false") << "\n";
        const std::string log = dir_.File("ser2net.log");
        pid_ = fork();
        if (pid_ == 0) {
            if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr))
                _exit(126);
            execlp("ser2net", "ser2net", "-n", "-c", config.c_str(), "-P",
                   dir_.File("ser2net.pid").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it takes a connection (ser2net opens the device only for
        // a client, so this one costs nothing).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline && Running()) {
            const net::SocketHandle s = net::Connect("127.0.0.1", port_, 200, error);
            if (s != net::kNoSocket) {
                net::Close(s);
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Ser2netProcess() { Stop(); }
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    bool Ready() const { return ready_; }
    std::string Address() const {
        return std::string(kind_ == Kind::Rfc2217 ? "rfc2217://" : "socket://") +
               "127.0.0.1:" + std::to_string(port_);
    }
    uint16_t Port() const { return port_; }
    std::string Log() const {
        std::ifstream in(dir_.File("ser2net.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The server goes away: its connections close with it.
    void Stop(int sig = SIGKILL) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, sig);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    Kind kind_;
    TempDir dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace velk::test
