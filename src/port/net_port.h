#pragma once

// A port reached over TCP (socket:// or rfc2217://, see net_address.h). Toward
// the link it is what the COM port is: ReadData never waits, a connection the
// peer closed or reset is a line gone (kLineGone) at the read that finds it,
// and holding the device for one client is the server's business.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "port/comm_port.h"
#include "port/net_address.h"
#include "port/tcp_socket.h"

namespace velk {

namespace telnet {
class ClientSession;
}

// Where the editor keeps the network port: the address, and whether it is
// the port chosen ("1"), in the settings group Ports (not in frame files).
inline constexpr const char* kNetworkSettingsGroup = "Ports";
inline constexpr const char* kNetworkAddressValue = "Network";
inline constexpr const char* kUseNetworkValue = "UseNetwork";

// The address the settings keep; empty when none.
std::string NetworkPortAddress(platform::Settings& settings);

class CNetPort final : public CCommPort {
  public:
    // address: socket://HOST:PORT or rfc2217://HOST:PORT; one that does not
    // parse makes OpenPort fail with the reason. openTimeoutMs bounds the
    // connection and each wait for an RFC 2217 server's answers.
    explicit CNetPort(std::string address, int openTimeoutMs = kOpenTimeoutMs);
    ~CNetPort() override;
    CNetPort(const CNetPort&) = delete;
    CNetPort& operator=(const CNetPort&) = delete;

    int32_t OpenPort() override;
    int32_t ClosePort() override;
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) override;
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                     uint32_t reserved) override;
    bool WaitForBytes(int ms) override;

    // The address as given.
    const std::string& DevicePath() const { return address_; }
    bool IsPortOpen() const { return socket_ != net::kNoSocket; }
    // Why the last OpenPort failed; empty after a success.
    const std::string& OpenError() const { return openError_; }

    // The loader port's line, asked of an RFC 2217 server.
    static constexpr uint32_t kBaudRate = 38400;
    // How long the connection and an RFC 2217 server's answers may take.
    static constexpr int kOpenTimeoutMs = 4000;
    static constexpr int kWriteTimeoutMs = 1000;

  private:
    bool Negotiate();
    bool Put(const std::vector<uint8_t>& bytes);
    void Gone();

    std::string address_;
    int openTimeoutMs_;
    net::SocketHandle socket_ = net::kNoSocket;
    std::unique_ptr<telnet::ClientSession> telnet_;  // rfc2217:// only
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> data_;  // decoded bytes not yet handed out
    std::vector<uint8_t> replies_;
    bool lineGone_ = false;
    std::string openError_;
};

}  // namespace velk
