#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/trace_sink.h"
#include "platform/transfer_host.h"

namespace velk {

struct PortSettings {
    uint32_t comPortIndex = 0;  // COM n is index n - 1
    std::array<uint8_t, 16> interfaceGuid{};
};

// ReadData's error flag for a line that hung up.
inline constexpr int32_t kLineGone = 2;

// The byte channel to the PLC's loader port.
class CCommPort {
  public:
    CCommPort() = default;
    virtual ~CCommPort() = default;

    virtual int32_t OpenPort() = 0;
    virtual int32_t ClosePort() = 0;
    virtual int32_t ConfigurePort(PortSettings settings) {
        settings_ = settings;
        return 1;
    }
    virtual int32_t SendData(const uint8_t* data, int32_t length, uint32_t reserved) = 0;
    // Never waits for bytes that have not arrived. *errorFlag becomes
    // kLineGone when the device reports a hang-up (the peer or the adapter
    // went away): no reply can come any more.
    virtual int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag,
                             uint32_t reserved) = 0;

    // Waits at most ms for bytes to arrive; lets a poll loop end its pause early.
    // Returns false when it did not wait (the caller then sleeps on its clock).
    virtual bool WaitForBytes(int ms) { return false; }

    int32_t CloseCom(platform::TraceSink& trace);

    int32_t isOpen = 0;  // maintained by CUSB only

  protected:
    PortSettings settings_;
};

// The kinds of port a connection opens (the values the factory's type took).
enum class PortType : int { Com = 0, Usb = 1, Network = 2 };
inline constexpr PortType kPortTypeCom = PortType::Com;
inline constexpr PortType kPortTypeUsb = PortType::Usb;
// A port over TCP at the address of the setting Ports/Network (net_port.h).
inline constexpr PortType kPortTypeNetwork = PortType::Network;

// Why a factory made no port.
enum class PortError { None, UsbUnavailable };

// What a factory made: a port, closed and not yet configured, or none and why.
struct MadePort {
    std::unique_ptr<CCommPort> port;
    PortError error = PortError::None;

    MadePort() = default;
    template <class Port>
    MadePort(std::unique_ptr<Port> p) : port(std::move(p)) {}  // NOLINT: a port is a result
    explicit MadePort(PortError e) : error(e) {}
};

// Makes a port of a type. Injected so that tests can give an in-process peer
// and the editor the real ports.
using CommPortFactory = std::function<MadePort(PortType type, platform::WindowRef mainWindow)>;

// The one current port. Replacing it deletes (and so closes) the old one.
class CurrentPortSlot {
  public:
    void SetCurrentPort(std::unique_ptr<CCommPort> port) { port_ = std::move(port); }
    CCommPort* GetCurrentPort() const { return port_.get(); }

  private:
    std::unique_ptr<CCommPort> port_;
};

}  // namespace velk
