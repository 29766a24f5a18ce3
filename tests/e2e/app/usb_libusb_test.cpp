// The libusb backend against a device faked by umockdev: found by its ids,
// a bulk exchange, and its removal. umockdev works through LD_PRELOAD, so
// each test runs itself again under umockdev-wrapper.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "document/notation.h"
#include "platform/clock.h"
#include "port/device_manager.h"
#include "port/usb_backend.h"
#include "port/usb_port.h"
#include "support/core/cli_run.h"
#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

// Checks USB access to a PLC at two levels: the backend and CUSB called in this process, and the
// velk-frame command started as a child. The first kind has a parent run that only judges its
// child's output, while the child loads a testbed with device records and a transfer script, then
// opens the port and runs the event loop for notices. The second kind writes the same sort of
// files but hands them to umockdev-run, so the test process itself needs no preload.
// UmockdevRecord and Hex serve both, and a device number in a record must match the device path
// its script names.
bool UnderUmockdev() {
    const char* preload = std::getenv("LD_PRELOAD");
    // An unset LD_PRELOAD gives null, which must not reach strstr.
    return preload && std::strstr(preload, "libumockdev-preload");
}

// Runs the current test again under umockdev-wrapper; true when this process
// is that run and should do the work.
bool RunUnderUmockdev() {
    // This check ends the recursion: the child finds the preload library and goes on to the test
    // body, where the parent goes on to start a child.
    if (UnderUmockdev())
        return true;
    QString wrapper = QStandardPaths::findExecutable("umockdev-wrapper");
    if (wrapper.isEmpty()) {
        ADD_FAILURE() << "umockdev-wrapper is not installed (Debian package umockdev)";
        return false;
    }
    // Non-null only while a test runs, so this function has to be called from a test body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString filter = QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    QProcess child;
    // One stream keeps the child's stderr, including the traces TearDown prints, in the text shown
    // when an expectation below fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
#if defined(__SANITIZE_ADDRESS__)
    // The preload library comes before the sanitizer's runtime.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appended, so options already set in the environment stay in force.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    child.setProcessEnvironment(env);
#endif
    // The filter names this one test, for example
    // UsbLibusbBackend.ATransferThatFindsNoDeviceCountsAsRemoval, so the child does not run the
    // whole suite. applicationFilePath needs an existing QCoreApplication.
    child.start(wrapper, {QCoreApplication::applicationFilePath(), filter});
    EXPECT_TRUE(child.waitForFinished(30000));
    QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    // The exit code is not enough: gtest also exits with 0 when the filter matches nothing or the
    // test is skipped. This line shows that one test really ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    // The parent has its verdict from the expectations above; false makes the caller return before
    // it touches a testbed.
    return false;
}

// The few calls of libumockdev we need, looked up at run time so that the
// suite needs no link dependency on it.
struct Umockdev {
    // Library objects are held as void*, since no libumockdev header is included. The signatures
    // must therefore match the library by hand; the compiler cannot check them against it.
    void* lib = nullptr;
    void* (*testbedNew)() = nullptr;
    int (*addFromString)(void*, const char*, void**) = nullptr;
    int (*loadIoctl)(void*, const char*, const char*, void**) = nullptr;
    void (*uevent)(void*, const char*, const char*) = nullptr;
    void (*removeDevice)(void*, const char*) = nullptr;
    void* testbed = nullptr;

    // True means all five functions were found and a testbed exists. The testbed comes last
    // because making it already calls one of those functions.
    bool Load() {
        lib = dlopen("libumockdev.so.0", RTLD_NOW);
        if (!lib)
            return false;
        testbedNew = reinterpret_cast<void* (*)()>(dlsym(lib, "umockdev_testbed_new"));
        addFromString = reinterpret_cast<int (*)(void*, const char*, void**)>(
            dlsym(lib, "umockdev_testbed_add_from_string"));
        loadIoctl = reinterpret_cast<int (*)(void*, const char*, const char*, void**)>(
            dlsym(lib, "umockdev_testbed_load_ioctl"));
        uevent = reinterpret_cast<void (*)(void*, const char*, const char*)>(
            dlsym(lib, "umockdev_testbed_uevent"));
        removeDevice = reinterpret_cast<void (*)(void*, const char*)>(
            dlsym(lib, "umockdev_testbed_remove_device"));
        // dlsym gives null for a name the library does not have, and a call through such a pointer
        // would crash.
        if (!testbedNew || !addFromString || !loadIoctl || !uevent || !removeDevice)
            return false;
        testbed = testbedNew();
        return testbed != nullptr;
    }
};

// The /sys path of the record named "1-1": its P: line with /sys in front. The two must change
// together, or the removal test addresses no device.
constexpr const char* kSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

// Takes a std::string because the data holds zero bytes; the length comes from size(), not from a
// terminator.
std::string Hex(const std::string& bytes) {
    return FormatHexConstant(reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()));
}

// A full-speed device with one vendor-specific interface, bulk OUT 0x01 and IN 0x81.
std::string UmockdevRecord(const char* name, int devnum, uint16_t productId) {
    // The product id is stored low byte first: 0x0C21 becomes 0x21, 0x0C. The idProduct attribute
    // written below carries the same id as text, so both come from productId.
    const unsigned char device[18] = {0x12,
                                      1,
                                      0x00,
                                      0x02,
                                      0,
                                      0,
                                      0,
                                      0x40,
                                      0xE0,
                                      0xF1,
                                      static_cast<unsigned char>(productId & 0xFF),
                                      static_cast<unsigned char>(productId >> 8),
                                      0x00,
                                      0x01,
                                      0,
                                      0,
                                      0,
                                      1};
    const unsigned char config[32] = {9,    2, 32, 0,    1, 1,    0, 0x80, 0x32, 9,    4,
                                      0,    0, 2,  0xFF, 0, 0,    0, 7,    5,    0x01, 2,
                                      0x40, 0, 0,  7,    5, 0x81, 2, 0x40, 0,    0};
    // Both appends give the size explicitly, since the tables contain zeros that would end a C
    // string early.
    std::string descriptors(reinterpret_cast<const char*>(device), sizeof device);
    descriptors.append(reinterpret_cast<const char*>(config), sizeof config);
    char head[512];
    // The number is padded to three digits where it forms a path: devnum 2 gives
    // /dev/bus/usb/001/002, the node the transfer scripts name. The devnum attribute stays a plain
    // 2.
    std::snprintf(head, sizeof head,
                  "P: /devices/pci0000:00/0000:00:14.0/usb1/%s\n"
                  "N: bus/usb/001/%03d\n"
                  "E: BUSNUM=001\nE: DEVNUM=%03d\n"
                  "E: DEVNAME=/dev/bus/usb/001/%03d\n"
                  "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n"
                  "A: bConfigurationValue=1\nA: bNumConfigurations=1\nA: bNumInterfaces= 1\n"
                  "A: bcdDevice=0100\nA: busnum=1\nA: devnum=%d\n"
                  "A: idProduct=%04x\nA: idVendor=f1e0\nA: speed=12\n",
                  name, devnum, devnum, devnum, devnum, productId);
    return std::string(head) + "H: descriptors=" + Hex(descriptors) + "\n";
}

// One request and its reply, as the device answers them.
const std::string kRequest =
    "\x05"
    "00"
    "P"
    "12"
    "\x03";
// The literals are split because a hex escape takes every hex digit that follows: "\x06" and "00"
// written as one would be a single, too large escape. The last byte is what ReadReply waits for.
const std::string kReply =
    "\x06"
    "00"
    "P"
    "12"
    "\x04";

class UsbLibusbBackend : public ::testing::Test {
  protected:
    // The parent's shell has recorded nothing, so traces come from the child and reach the
    // parent's failure message through the merged output.
    void TearDown() override {
        if (HasFailure())
            for (const std::string& t : shell.traces)
                std::fprintf(stderr, "trace: %s\n", t.c_str());
    }

    // outStatus: the URB status the device gives the request (-19: ENODEV, gone).
    bool SetUpTestbed(int outStatus = 0) {
        if (!um.Load()) {
            ADD_FAILURE() << "libumockdev could not be loaded";
            return false;
        }
        // Two devices that differ in number and product id: 002 is the PLC, 003 is there to be
        // passed over. The extra newline leaves an empty line between the records.
        std::string records =
            UmockdevRecord("1-1", 2, 0x0C21) + "\n" + UmockdevRecord("1-2", 3, 0x0C22);
        if (!um.addFromString(um.testbed, records.c_str(), nullptr)) {
            ADD_FAILURE() << "testbed refused the device records";
            return false;
        }
        std::string ioctlPath = dir.File("plc.ioctl");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // loadIoctl reads it. Endpoint 1 is the request, 129 (0x81) the reply. With outStatus 0
        // the 7-byte request counts as 7 bytes transferred, with -19 as 0.
        std::ofstream(ioctlPath) << "@DEV /dev/bus/usb/001/002 (usbdevfs)\n"
                                 << "USBDEVFS_REAPURBNDELAY 0 3 1 " << outStatus << " 0 "
                                 << kRequest.size() << " " << (outStatus ? 0 : kRequest.size())
                                 << " 0 " << Hex(kRequest) << "\n"
                                 << " USBDEVFS_REAPURBNDELAY 0 3 129 0 0 4096 " << kReply.size()
                                 << " 0 " << Hex(kReply) << "\n";
        // The script is tied to device 002, the one the default ids select.
        if (!um.loadIoctl(um.testbed, "/dev/bus/usb/001/002", ioctlPath.c_str(), nullptr)) {
            ADD_FAILURE() << "testbed refused the ioctl record";
            return false;
        }
        return true;
    }

    // What the transaction does: poll until a chunk ends with EOT.
    std::string ReadReply(CUSB& port, int ms) {
        std::string got;
        QElapsedTimer t;
        t.start();
        // When the time runs out, the bytes received so far are returned, so a failed comparison
        // shows how far the reply came.
        while (t.elapsed() < ms) {
            uint8_t buffer[256];
            int32_t flag = 0;
            int32_t n = port.ReadData(buffer, 256, &flag, 0);
            got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
            // The empty check comes first because back() on an empty string is undefined. A read
            // may bring nothing or only part of the reply, hence the test on the collected text.
            if (!got.empty() && got.back() == '\x04')
                break;
            QThread::msleep(1);
        }
        return got;
    }

    Umockdev um;
    test::TempDir dir;
    test::RecordingShell shell;
    platform::SteadyClock clock;
    // A made-up handle; the removal test checks that the notice carries this same value.
    platform::WindowRef mainWindow = reinterpret_cast<platform::WindowRef>(0x77);
};

TEST_F(UsbLibusbBackend, FindsThePlcByItsIdsAndExchangesAPacket) {
    // The order matters: in the parent the first call returns false, so the testbed is set up only
    // in the child, where the preload is active.
    if (!RunUnderUmockdev() || !SetUpTestbed())
        return;
    auto backend = CreateLibusbBackend();

    UsbInterfaceLookup first = backend->FindInterface(UsbConfig{}.InterfaceClass(), 0);
    ASSERT_EQ(first.stage, UsbInterfaceLookup::Stage::Found);
    EXPECT_EQ(first.path, "usb:001:002:0");
    // Not the PID_0C22 device; and the trace names what libusb did.
    UsbInterfaceLookup second = backend->FindInterface(UsbConfig{}.InterfaceClass(), 1);
    EXPECT_EQ(second.stage, UsbInterfaceLookup::Stage::NoMember);
    EXPECT_EQ(second.error, usb_error::kNoMoreItems);
    // An assertion that stops the test, since the next line reads traces[0].
    ASSERT_EQ(second.traces.size(), 1u);
    EXPECT_EQ(second.traces[0].find("SetupDi"), std::string::npos);

    // The manager lists both devices, whatever their product id, while the lookup above found only
    // one.
    CDeviceMgr manager(*backend, shell, clock);
    ASSERT_EQ(manager.Devices().size(), 2u);
    int plcRecords = 0;
    for (const DeviceRecord& r : manager.Devices()) {
        EXPECT_EQ(r.present, 1);
        if (r.hardwareId == "USB\\VID_F1E0&PID_0C21&REV_0100")
            ++plcRecords;
    }
    EXPECT_EQ(plcRecords, 1);

    CUSB port(backend, UsbConfig{}, shell, clock, mainWindow);
    port.ConfigurePort(PortSettings{});
    ASSERT_EQ(port.OpenPort(), 1);
    EXPECT_EQ(port.DevicePath(), "usb:001:002:0");
    // SendData returns the number of bytes sent, here all 7.
    EXPECT_EQ(port.SendData(reinterpret_cast<const uint8_t*>(kRequest.data()),
                            static_cast<int32_t>(kRequest.size()), 0),
              static_cast<int32_t>(kRequest.size()));
    EXPECT_EQ(ReadReply(port, 3000), kReply);
    EXPECT_EQ(port.ClosePort(), 1);
}

TEST_F(UsbLibusbBackend, RemovalClosesThePortAndTellsTheMainWindowOnce) {
    if (!RunUnderUmockdev() || !SetUpTestbed())
        return;
    auto backend = CreateLibusbBackend();
    CUSB port(backend, UsbConfig{}, shell, clock, mainWindow);
    port.ConfigurePort(PortSettings{});
    ASSERT_EQ(port.OpenPort(), 1);
    ASSERT_TRUE(port.Registered());

    // The event goes out while the device is still in the testbed; only then is it taken away.
    um.uevent(um.testbed, kSysPath, "remove");
    um.removeDevice(um.testbed, kSysPath);
    // Whether hot-plug tells us or the next transfer fails, the notice comes
    // from the event loop.
    port.SendData(reinterpret_cast<const uint8_t*>(kRequest.data()),
                  static_cast<int32_t>(kRequest.size()), 0);
    QElapsedTimer t;
    t.start();
    // The events must be processed here: the notice is posted from the event loop, and sleeping
    // alone would leave posted empty until the time is up.
    while (shell.posted.empty() && t.elapsed() < 3000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    for (int i = 0; i < 20; ++i) {  // a second notice would arrive by now
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // Hot-plug and the failed send can both report the loss, yet exactly one message may come of
    // it.
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, UM_READCOMPLETE);
    EXPECT_EQ(shell.posted[0].window, mainWindow);
    // The test never calls ClosePort; the removal itself has to close the port, after which a read
    // gives 0 bytes.
    EXPECT_EQ(port.isOpen, 0);
    uint8_t buffer[16];
    int32_t flag = 0;
    EXPECT_EQ(port.ReadData(buffer, 16, &flag, 0), 0);
}

// No hot-plug event here: the device vanishes under a transfer.
TEST_F(UsbLibusbBackend, ATransferThatFindsNoDeviceCountsAsRemoval) {
    if (!RunUnderUmockdev() || !SetUpTestbed(-19))
        return;
    auto backend = CreateLibusbBackend();
    CUSB port(backend, UsbConfig{}, shell, clock, mainWindow);
    port.ConfigurePort(PortSettings{});
    ASSERT_EQ(port.OpenPort(), 1);
    // Drops what opening the port traced, so that the comparison below covers the send alone.
    shell.traces.clear();
    EXPECT_EQ(port.SendData(reinterpret_cast<const uint8_t*>(kRequest.data()),
                            static_cast<int32_t>(kRequest.size()), 0),
              0);
    EXPECT_EQ(shell.traces,
              (std::vector<std::string>{"USB SendData Error!!!\n", "CUSB::ResetUSBPipe\n"}));
    EXPECT_TRUE(shell.posted.empty());  // not inside the transfer
    QElapsedTimer t;
    t.start();
    while (shell.posted.empty() && t.elapsed() < 3000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].message, UM_READCOMPLETE);
    EXPECT_EQ(port.isOpen, 0);
}

#ifdef VELK_FRAME_PATH
// velk-frame --port usb through libusb to the faked PLC: umockdev-run serves
// the device to velk-frame and to the online half it starts. The device
// answers the connect sequence (PLC type, connect, disconnect) with the
// replies scripted here; what the command comes to follows from them.
class VelkFrameOverUsb : public ::testing::Test {
  protected:
    // plcType: the four hex characters (and their checksum) the PLC-type reply carries.
    // env: assignments for velk-frame's environment ("VELK_USB_ProductId=PID_0042").
    test::CliRun Connect(const std::string& plcTypeReply, const std::string& portName,
                         uint16_t productId = 0x0C21, const std::string& env = "") {
        const std::string device = dir.File("plc.umockdev"), ioctl = dir.File("plc.ioctl");
        std::ofstream(device) << UmockdevRecord("1-1", 2, productId);
        // The two characters before the end byte are the low byte of the sum of the characters
        // after the start byte. For "yCFF": 0x79 + 0x43 + 0x46 + 0x46 = 0x148, so "48". A changed
        // request or reply needs its sum worked out again.
        const std::pair<std::string, std::string> exchanges[] = {
            {"\x02j6A\x03", plcTypeReply},
            {"\x02yCFF48\x03", "\x06y79\x04"},
            {"\x02yDFF49\x03", "\x06y79\x04"},
        };
        std::ofstream script(ioctl);
        script << "@DEV /dev/bus/usb/001/002 (usbdevfs)\n";
        for (const auto& [request, reply] : exchanges)
            script << " USBDEVFS_REAPURBNDELAY 0 3 1 0 0 " << request.size() << " "
                   << request.size() << " 0 " << Hex(request) << "\n"
                   << " USBDEVFS_REAPURBNDELAY 0 3 129 0 0 4096 " << reply.size() << " 0 "
                   << Hex(reply) << "\n";
        // The stream lives on to the end of the function, so it is closed here; otherwise the
        // child could read a script still partly in the buffer.
        script.close();
        const std::string wrapper = QStandardPaths::findExecutable("umockdev-run").toStdString();
        if (wrapper.empty()) {
            ADD_FAILURE() << "umockdev-run is not installed (Debian package umockdev)";
            return {};
        }
        // umockdev preloads its library ahead of a sanitizer's runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // An unset variable gives null, from which a std::string must not be built.
        const std::string sanitizer = "ASAN_OPTIONS=" + test::Quote(std::string(asan ? asan : "") +
                                                                    ":verify_asan_link_order=0");
        // env stands in front so that its assignments reach timeout, umockdev-run and velk-frame
        // alike. A command that hangs is ended after 60 seconds and then fails the status check.
        return test::RunCli(
            dir, "env " + sanitizer + " " + env + " timeout 60 " + test::Quote(wrapper) + " -d " +
                     test::Quote(device) + " -i " + test::Quote("/dev/bus/usb/001/002=" + ioctl) +
                     " -- " + test::Quote(VELK_FRAME_PATH) + " --port " + portName + " connect");
    }
    // Each Connect overwrites both files here, so a test can call it repeatedly and every run
    // starts with a fresh script.
    test::TempDir dir;
};

TEST_F(VelkFrameOverUsb, ConnectsToThePlcFoundByItsIds) {
    // The port name is accepted in either case, with the same result.
    for (const char* name : {"usb", "USB"}) {
        SCOPED_TRACE(name);
        test::CliRun r = Connect("\x06j341234\x04", name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "Connected: PC and PLC is connected.\n"
                  "Disconnected: PC and PLC is disconnected.\n");
        EXPECT_EQ(r.err, "");
    }
}

// The PLC's real ids through the environment: velk-frame reads no settings.
TEST_F(VelkFrameOverUsb, TheIdsComeFromTheEnvironment) {
    // The device has product id 0x0042, which the default ids do not match, so the port cannot
    // open. The second run differs only in the environment variable and connects.
    test::CliRun other = Connect("\x06j341234\x04", "usb", 0x0042);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "Communication Error: Failed to open port.\n"
              "velk-frame: USB: no PLC found on USB\n");
    test::CliRun r = Connect("\x06j341234\x04", "usb", 0x0042, "VELK_USB_ProductId=PID_0042");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Connected: PC and PLC is connected.\n"
              "Disconnected: PC and PLC is disconnected.\n");
}

// The type is sent low byte first: "01A0" is 0xA001, as "3412" in the other tests is 0x1234. Its
// sum is 0x6A + 0x30 + 0x31 + 0x41 + 0x30 = 0x13C, hence "3C"; so the reply is well formed and it
// is the type that is refused.
TEST_F(VelkFrameOverUsb, APlcItRefusesEndsTheCommandWithItsMessage) {
    test::CliRun r = Connect("\x06j01A03C\x04", "usb");  // type 0xA001
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Communication Error: Unsupported PLC.\n");
}
#endif

}  // namespace
}  // namespace velk
