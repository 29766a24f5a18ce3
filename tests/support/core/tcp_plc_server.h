#pragma once

// A PLC served over loopback TCP from a thread of the test: the in-process
// simulator behind a real socket, raw (as a device server's TCP mode) or as an
// RFC 2217 server. Modes that misbehave stand for the servers a client must
// refuse. Header-only; the binary links velk_sim.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/tcp_socket.h"
#include "port/telnet.h"
#include "sim/plc_simulator.h"

namespace velk::test {

class TcpPlcServer {
  public:
    enum class Mode {
        Raw,            // bytes in, the PLC's replies out
        Rfc2217,        // telnet: takes the COM-PORT-OPTION, answers its commands
        RefuseComPort,  // telnet: DONT COM-PORT-OPTION
        WrongBaud,      // telnet: answers every baud rate with 9600
        Silent,         // takes the connection, never answers
        Echo,           // telnet: the data bytes back, for the escaping both ways
    };

    explicit TcpPlcServer(Mode mode = Mode::Raw) : mode_(mode) {
        std::string error;
        listener_ = net::Listen("127.0.0.1", port_, error);
        if (listener_ != net::kNoSocket)
            thread_ = std::thread([this] { Serve(); });
    }
    ~TcpPlcServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        net::Close(listener_);
    }
    TcpPlcServer(const TcpPlcServer&) = delete;
    TcpPlcServer& operator=(const TcpPlcServer&) = delete;

    bool Listening() const { return listener_ != net::kNoSocket; }
    uint16_t Port() const { return port_; }
    std::string Address() const {
        const bool raw = mode_ == Mode::Raw || mode_ == Mode::Silent;
        return std::string(raw ? "socket://" : "rfc2217://") + "127.0.0.1:" + std::to_string(port_);
    }
    // Requests the PLC has answered (or lost, as a fault says).
    int Requests() const { return requests_; }
    // The data bytes the server took off the telnet stream, IAC undoubled.
    std::vector<uint8_t> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // The option commands the server was sent, as (command, value) in order.
    std::vector<std::vector<uint8_t>> Commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // Closes the client's connection (the server went away); returns when it is closed.
    void DropClient() {
        const int before = drops_;
        dropAsked_ = true;
        while (drops_ == before && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set before the first client connects.
    sim::PlcSimulator plc;

  private:
    bool Telnet() const { return mode_ != Mode::Raw && mode_ != Mode::Silent; }

    void Serve() {
        while (!stop_) {
            const net::SocketHandle client = net::Accept(listener_, 20);
            if (client == net::kNoSocket)
                continue;
            ServeClient(client);
            net::Close(client);
        }
    }

    void Put(net::SocketHandle client, const std::vector<uint8_t>& bytes) {
        std::string error;
        net::SendAll(client, bytes.data(), bytes.size(), 1000, error);
    }

    void ServeClient(net::SocketHandle client) {
        plc.ResetInput();
        state_ = State::Data;
        if (Telnet())  // a server's own request first, to be answered
            Put(client, {telnet::kIac, telnet::kWill, telnet::kOptSuppressGoAhead});
        uint8_t buf[4096];
        while (!stop_) {
            if (dropAsked_.exchange(false)) {
                ++drops_;
                return;
            }
            if (!net::WaitReadable(client, 5))
                continue;
            const net::Received r = net::ReceiveNow(client, buf, sizeof buf);
            if (r.gone)
                return;
            if (mode_ == Mode::Silent)
                continue;
            std::vector<uint8_t> data;
            std::vector<uint8_t> out;
            if (Telnet())
                Decode(buf, r.count, data, out);
            else
                data.assign(buf, buf + r.count);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.insert(received_.end(), data.begin(), data.end());
            }
            if (mode_ == Mode::Echo) {
                telnet::EscapeData(data.data(), data.size(), out);
            } else if (!data.empty()) {
                for (const sim::Reply& reply : plc.Feed(data.data(), data.size())) {
                    ++requests_;
                    for (const auto& chunk : reply.chunks) {
                        if (Telnet())
                            telnet::EscapeData(chunk.data(), chunk.size(), out);
                        else
                            out.insert(out.end(), chunk.begin(), chunk.end());
                    }
                }
            }
            if (!out.empty())
                Put(client, out);
        }
    }

    // The server's half of telnet, as much as the client uses.
    void Decode(const uint8_t* p, size_t n, std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
        using namespace telnet;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            switch (state_) {
                case State::Data:
                    if (b == kIac)
                        state_ = State::Iac;
                    else
                        data.push_back(b);
                    break;
                case State::Iac:
                    if (b == kIac) {
                        data.push_back(kIac);
                        state_ = State::Data;
                    } else if (b == kSb) {
                        sub_.clear();
                        state_ = State::Sub;
                    } else if (b >= kWill && b <= kDont) {
                        verb_ = b;
                        state_ = State::Option;
                    } else {
                        state_ = State::Data;
                    }
                    break;
                case State::Option:
                    if (verb_ == kWill && b == kOptComPort)
                        out.insert(out.end(),
                                   {kIac, mode_ == Mode::RefuseComPort ? kDont : kDo, b});
                    else if (verb_ == kWill && b == kOptBinary)
                        out.insert(out.end(), {kIac, kDo, b});
                    else if (verb_ == kDo && b == kOptBinary)
                        out.insert(out.end(), {kIac, kWill, b});
                    state_ = State::Data;
                    break;
                case State::Sub:
                    if (b == kIac)
                        state_ = State::SubIac;
                    else
                        sub_.push_back(b);
                    break;
                case State::SubIac:
                    if (b == kSe) {
                        Command(out);
                        state_ = State::Data;
                    } else {
                        sub_.push_back(b);  // IAC IAC
                        state_ = State::Sub;
                    }
                    break;
            }
        }
    }

    void Command(std::vector<uint8_t>& out) {
        using namespace telnet;
        if (sub_.size() < 2 || sub_[0] != kOptComPort)
            return;
        std::vector<uint8_t> value(sub_.begin() + 2, sub_.end());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<uint8_t> c{sub_[1]};
            c.insert(c.end(), value.begin(), value.end());
            commands_.push_back(c);
        }
        if (mode_ == Mode::WrongBaud && sub_[1] == kSetBaudRate)
            value = {0, 0, 0x25, 0x80};
        const std::vector<uint8_t> answer =
            ComPortCommand(static_cast<uint8_t>(sub_[1] + kServerOffset), value);
        out.insert(out.end(), answer.begin(), answer.end());
    }

    enum class State { Data, Iac, Option, Sub, SubIac };

    Mode mode_;
    uint16_t port_ = 0;
    net::SocketHandle listener_ = net::kNoSocket;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropAsked_{false};
    std::atomic<int> drops_{0};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::vector<uint8_t> received_;
    std::vector<std::vector<uint8_t>> commands_;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
};

}  // namespace velk::test
