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

std::unique_ptr<CCommPort> CreateCommPort(AppState& app, int portType,
                                          platform::WindowRef mainWindow) {
    switch (portType) {
        case kPortTypeCom:
            return std::make_unique<CSerialPort>(&app.settings, &app.linkBlockSize);
        case kPortTypeUsb:
            return std::make_unique<CUSB>(SharedUsbBackend(), UsbConfig::Load(&app.settings),
                                          app.shell, app.clock, mainWindow, &app.linkBlockSize);
        default:
            return nullptr;
    }
}

CommPortFactory MakeCommPortFactory(AppState& app) {
    return [&app](int portType, platform::WindowRef mainWindow) {
        return CreateCommPort(app, portType, mainWindow);
    };
}

}  // namespace velk
