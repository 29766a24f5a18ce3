#include "port/port_factory.h"

#include "port/serial_port.h"
#include "port/usb_backend.h"
#include "port/usb_port.h"

namespace velk {

namespace {

// One libusb context for the process, shared by the USB ports alive.
std::shared_ptr<UsbBackend> SharedUsbBackend() {
    static std::weak_ptr<UsbBackend> shared;
    std::shared_ptr<UsbBackend> backend = shared.lock();
    if (!backend) {
        backend = CreateLibusbBackend();
        shared = backend;
    }
    return backend;
}

}  // namespace

std::unique_ptr<CCommPort> CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                                          platform::Settings& settings, int portType,
                                          platform::WindowRef mainWindow) {
    switch (portType) {
        case kPortTypeCom:
            return std::make_unique<CSerialPort>(&settings);
        case kPortTypeUsb:
            return std::make_unique<CUSB>(SharedUsbBackend(), UsbConfig::Load(&settings), shell,
                                          clock, mainWindow);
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
