#include "port/port_factory.h"

#include "port/net_port.h"
#include "port/serial_port.h"
#include "port/usb_backend.h"
#include "port/usb_port.h"

namespace velk {

namespace {

#ifdef VELK_HAVE_USB
// One USB stack for the process (a libusb context, the driver's notice
// window), shared by the USB ports alive.
std::shared_ptr<UsbBackend> SharedUsbBackend() {
    static std::weak_ptr<UsbBackend> shared;
    std::shared_ptr<UsbBackend> backend = shared.lock();
    if (!backend) {
        backend = CreateSystemUsbBackend();
        shared = backend;
    }
    return backend;
}
#else
// A build without a USB stack has no USB port. Choosing it says
// so when the connection opens it, and the connection then fails as for any
// port that does not open.
class UnavailableUsbPort final : public CCommPort {
  public:
    UnavailableUsbPort(platform::Shell& shell, platform::WindowRef mainWindow)
        : shell_(shell), mainWindow_(mainWindow) {}
    int32_t OpenPort() override {
        shell_.Message(mainWindow_, std::string(kUsbUnavailableText),
                       std::string("Communication Error"), platform::Icon::Warning);
        return 0;
    }
    int32_t ClosePort() override { return 1; }
    int32_t SendData(const uint8_t*, int32_t, uint32_t) override { return 0; }
    int32_t ReadData(uint8_t*, int32_t, int32_t*, uint32_t) override { return 0; }

  private:
    platform::Shell& shell_;
    platform::WindowRef mainWindow_;
};
#endif

}  // namespace

std::unique_ptr<CCommPort> CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                                          platform::Settings& settings, int portType,
                                          platform::WindowRef mainWindow) {
    switch (portType) {
        case kPortTypeCom:
            return std::make_unique<CSerialPort>(&settings);
        case kPortTypeUsb:
#ifdef VELK_HAVE_USB
            return std::make_unique<CUSB>(SharedUsbBackend(), UsbConfig::Load(&settings), shell,
                                          clock, mainWindow);
#else
            return std::make_unique<UnavailableUsbPort>(shell, mainWindow);
#endif
        case kPortTypeNetwork:
            return std::make_unique<CNetPort>(NetworkPortAddress(settings));
        default:
            return nullptr;
    }
}

CommPortFactory MakeCommPortFactory(platform::Shell& shell, platform::Clock& clock,
                                    platform::Settings& settings) {
    return [&shell, &clock, &settings](int portType, platform::WindowRef mainWindow) {
        return CreateCommPort(shell, clock, settings, portType, mainWindow);
    };
}

}  // namespace velk
