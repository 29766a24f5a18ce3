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
#endif

}  // namespace

MadePort CreateCommPort(platform::Shell& shell, platform::Clock& clock,
                        platform::Settings& settings, PortType portType,
                        platform::WindowRef mainWindow) {
    switch (portType) {
        case PortType::Com:
            return std::make_unique<CSerialPort>(&settings);
        case PortType::Usb:
#ifdef VELK_HAVE_USB
            return std::make_unique<CUSB>(SharedUsbBackend(), UsbConfig::Load(&settings), shell,
                                          clock, mainWindow);
#else
            // A build without a USB stack has no USB port.
            return MadePort(PortError::UsbUnavailable);
#endif
        case PortType::Network:
            return std::make_unique<CNetPort>(NetworkPortAddress(settings));
    }
    return {};
}

CommPortFactory MakeCommPortFactory(platform::Shell& shell, platform::Clock& clock,
                                    platform::Settings& settings) {
    return [&shell, &clock, &settings](PortType portType, platform::WindowRef mainWindow) {
        return CreateCommPort(shell, clock, settings, portType, mainWindow);
    };
}

}  // namespace velk
