// The COM port on QSerialPort (POSIX); win32_serial_port.cpp is its Windows twin.

#include "port/serial_port.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velk {

std::string ComDevicePath(int comNumber, platform::Settings* settings) {
    std::string name = "COM" + std::to_string(comNumber);
    if (const char* env = std::getenv(("VELK_" + name).c_str()); env && *env)
        return env;
    if (settings) {
        if (auto v = settings->Value("Ports", name); v && !v->empty())
            return *v;
    }
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

void EnsureQtCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "velk";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

namespace {

// Qt's lock file goes by the name the device was opened under, and TIOCEXCL
// does not hold against root: an exclusive flock on the device itself, taken
// by every port of ours, refuses a second program whatever name it uses.
bool LockDevice(int fd, std::string& error) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    error = errno == EWOULDBLOCK ? kPortInUseText : std::strerror(errno);
    return false;
}

// Whether another program has the device open under our lock (or, for a
// user without the right to pass it, under TIOCEXCL).
bool HeldElsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

CSerialPort::CSerialPort(platform::Settings* settings) : settings_store_(settings) {}

CSerialPort::~CSerialPort() {
    ClosePort();
}

std::string CSerialPort::DevicePath() const {
    if (devicePath_)
        return *devicePath_;
    return ComDevicePath(static_cast<int>(settings_.comPortIndex & 0xFF) + 1, settings_store_);
}

bool CSerialPort::IsPortOpen() const {
    return port_ && port_->isOpen();
}

int32_t CSerialPort::OpenPort() {
    if (IsPortOpen())
        return 1;

    auto port = std::make_unique<QSerialPort>();
    const std::string path = DevicePath();
    port->setPortName(QString::fromStdString(path));
    auto held = [&] { return HeldElsewhere(path); };
    // The lock file of a device another program has just closed can outlive its
    // descriptor for a moment; only a lock that stays counts as the device held.
    bool opened = port->open(QIODevice::ReadWrite);
    for (int attempt = 0;
         !opened && port->error() == QSerialPort::PermissionError && !held() && attempt < 5;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        port->clearError();
        opened = port->open(QIODevice::ReadWrite);
    }
    if (!opened) {
        openError_ = port->error() == QSerialPort::PermissionError && held()
                         ? std::string(kPortInUseText)
                         : port->errorString().toStdString();
        return 0;
    }
    if (!LockDevice(static_cast<int>(port->handle()), openError_)) {
        port->close();
        return 0;
    }

    // The loader port's line is fixed, whatever the module's channels use.
    bool ok = port->setBaudRate(QSerialPort::Baud38400) && port->setDataBits(QSerialPort::Data8) &&
              port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
              port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        openError_ = port->errorString().toStdString();
        port->close();
        return 0;
    }
    openError_.clear();
    // A pty refuses the modem lines; the line works without them.
    port->setDataTerminalReady(true);
    port->setRequestToSend(true);
    port->clearError();

    // Qt does not flush the input on open: drop whatever was queued before us.
    port->clear(QSerialPort::AllDirections);
    port->waitForReadyRead(0);
    port->readAll();
    port->clearError();

    port_ = std::move(port);
    lineGone_ = false;
    return 1;
}

bool CSerialPort::HungUp() {
    if (lineGone_)
        return true;
    // Qt reports a hang-up as a read error with a stale errno and leaves the
    // port open; the descriptor says it plainly.
    pollfd p{static_cast<int>(port_->handle()), POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        lineGone_ = true;
    return lineGone_;
}

int32_t CSerialPort::ClosePort() {
    if (port_) {
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
    return 1;
}

int32_t CSerialPort::SendData(const uint8_t* data, int32_t length, uint32_t) {
    if (!IsPortOpen() || data == nullptr)
        return 0;
    if (length <= 0)
        return 0;
    qint64 written = port_->write(reinterpret_cast<const char*>(data), length);
    if (written < 0) {
        port_->clearError();
        return length;  // a failed write shows up later as a missing reply
    }
    // Straight to the device: waitForBytesWritten would first poll for room
    // that a request of a few bytes always has.
    port_->flush();
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(kWriteTimeoutMs)) {
            port_->clearError();
            return length;
        }
    }
    return static_cast<int32_t>(written);
}

int32_t CSerialPort::ReadData(uint8_t* buffer, int32_t capacity, int32_t* errorFlag, uint32_t) {
    // Closed after the line hung up, it stays gone until the next open: an
    // exchange from a dialog still open fails at once instead of timing out.
    if (!IsPortOpen() && lineGone_ && errorFlag)
        *errorFlag = kLineGone;
    if (!IsPortOpen() || buffer == nullptr || capacity <= 0)
        return 0;
    // bytesAvailable() grows only inside waitForReadyRead; 0 ms never blocks.
    if (port_->bytesAvailable() == 0)
        port_->waitForReadyRead(0);
    if (port_->error() != QSerialPort::NoError) {
        HungUp();
        port_->clearError();
    }
    qint64 n = port_->read(reinterpret_cast<char*>(buffer), capacity);
    if (n < 0) {
        port_->clearError();
        n = 0;  // a read error counts as no data
    }
    if (n == 0 && lineGone_ && errorFlag)
        *errorFlag = kLineGone;
    return static_cast<int32_t>(n);
}

bool CSerialPort::WaitForBytes(int ms) {
    if (!IsPortOpen())
        return false;
    if (port_->bytesAvailable() > 0)
        return true;
    // false on a time-out and on a hang-up (Qt then fails at once): the caller sleeps.
    bool ready = port_->waitForReadyRead(ms);
    if (port_->error() != QSerialPort::NoError) {
        HungUp();
        port_->clearError();
    }
    return ready;
}

}  // namespace velk
