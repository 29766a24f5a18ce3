// The Win32 COM port under wine: the port contract, a vanishing device and the
// factory, through \\.\COMn mapped to the pty of a Linux velk-plc-sim.
// Built for Windows only, run under wine (wine_sim_process.h says what it
// needs); VELK_TEST_COM names the port (default COM12, a name only the device
// namespace opens).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "e2e/port/wine_sim_process.h"
#include "link/transaction.h"
#include "platform/temp_folder.h"
#include "platform/win32_text.h"
#include "port/port_factory.h"
#include "port/serial_port.h"
#include "port/usb_port.h"
#include "support/core/memory_settings.h"
#include "support/core/port_contract.h"

namespace velk::test {
namespace {

std::string TestCom() {
    const char* com = std::getenv("VELK_TEST_COM");
    return com && *com ? com : "COM12";
}

// COM12 -> 11.
uint32_t ComIndex(const std::string& com) {
    return static_cast<uint32_t>(std::atoi(com.c_str() + 3) - 1);
}

// The port made as the editor makes it: by its COM number.
struct Win32Rig : PortRig {
    explicit Win32Rig(std::vector<std::string> simArgs = {"--fast"})
        : PortRig(clock), sim(std::make_unique<WineSimProcess>(TestCom(), std::move(simArgs))) {
        auto p = std::make_unique<CWin32SerialPort>(&settings);
        p->ConfigurePort(PortSettings{ComIndex(TestCom()), {}});
        serial = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~Win32Rig() override { DropPort(); }
    std::string Unavailable() const override { return sim->Error(); }
    void Pause() override {
        if (!serial->WaitForBytes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Another simulator on the same COM port (a new adapter plugged in); the
    // old one is stopped first, so its link is never taken for the new one's.
    void NewSimulator(std::vector<std::string> simArgs) {
        sim.reset();
        sim = std::make_unique<WineSimProcess>(TestCom(), std::move(simArgs));
    }
    platform::SteadyClock clock;
    std::unique_ptr<WineSimProcess> sim;
    MemorySettings settings;
    CWin32SerialPort* serial = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Ports, PortContract,
                         ::testing::Values(PortRigParam{
                             "Win32", [] { return std::make_unique<Win32Rig>(); }}),
                         PortRigName);

class Win32Port : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> args) {
        rig = std::make_unique<Win32Rig>(std::move(args));
        ASSERT_EQ(rig->sim->Error(), "");
        ASSERT_EQ(rig->link.OpenPort(), 1) << rig->serial->OpenError();
    }
    LinkResult Ask(const char* chars) { return Exchange(rig->link, nullptr, chars); }

    std::unique_ptr<Win32Rig> rig;
};

TEST_F(Win32Port, OpensTheComNumberInTheDeviceNamespace) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast"}));
    EXPECT_EQ(rig->serial->DevicePath(), TestCom());
    EXPECT_EQ(Ask("j"), LinkResult::Success);
    EXPECT_EQ(rig->serial->OpenError(), "");
}

// A USB-serial adapter pulled out mid-exchange: the pty closes while a reply
// is awaited. The link must learn at once that the line is gone, not wait
// out its 4 s limit.
TEST_F(Win32Port, AVanishingDeviceIsTheLineLostAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast", "--verbose", "--fault", "no-reply:on=connect"}));
    ASSERT_EQ(Ask("j"), LinkResult::Success);
    // Pulled once the simulator has the request, so the reply is awaited.
    std::thread killer([this] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (rig->sim->LogCount("(connect)") == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rig->sim->Kill();
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("yCFF"), LinkResult::NoResponse);  // never answered
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    killer.join();
    // Lost, not timed out: a time-out leaves lastReplyMissing instead.
    EXPECT_TRUE(rig->link.lineLost);
    EXPECT_FALSE(rig->link.lastReplyMissing);
    // A port that saw the loss only when its read gave up would end this
    // after the whole limit; half of it is a margin of seconds.
    EXPECT_LT(ms, kReplyTimeoutMs / 2);
    std::printf(
        "the exchange ended %lld ms after it began, the kill once the request had arrived\n",
        static_cast<long long>(ms));

    uint8_t buf[256];
    int32_t err = 0;
    EXPECT_EQ(rig->serial->ReadData(buf, 256, &err, 0), 0);
    EXPECT_EQ(err, kLineGone);
    EXPECT_FALSE(rig->serial->WaitForBytes(50));
    EXPECT_GE(rig->serial->SendData(reinterpret_cast<const uint8_t*>("x"), 1, 0), 0);
    EXPECT_EQ(rig->serial->ClosePort(), 1);

    // Closed after the loss (the editor's line-lost state), the line stays
    // gone: an exchange from a dialog still open fails at once, not after 4 s.
    auto goneAtOnce = [this] {
        uint8_t b[256];
        int32_t e = 0;
        EXPECT_EQ(rig->serial->ReadData(b, 256, &e, 0), 0);
        EXPECT_EQ(e, kLineGone);
        rig->link.lineLost = false;
        const auto t = std::chrono::steady_clock::now();
        EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - t)
                              .count();
        EXPECT_TRUE(rig->link.lineLost);
        EXPECT_FALSE(rig->link.lastReplyMissing);
        EXPECT_LT(took, kReplyTimeoutMs / 2);
        return took;
    };
    const long long closedMs = goneAtOnce();
    // The device is not there to open again, and the system says why; a
    // failed open leaves the line as it was.
    EXPECT_EQ(rig->serial->OpenPort(), 0);
    EXPECT_NE(rig->serial->OpenError(), "");
    EXPECT_NE(rig->serial->OpenError(), kPortInUseText);
    goneAtOnce();
    std::printf("closed after the loss, an exchange failed in %lld ms\n", closedMs);

    // A new open is a new line.
    rig->NewSimulator({"--fast"});
    ASSERT_EQ(rig->sim->Error(), "");
    ASSERT_EQ(rig->link.OpenPort(), 1) << rig->serial->OpenError();
    err = 0;
    EXPECT_EQ(rig->serial->ReadData(buf, 256, &err, 0), 0);
    EXPECT_EQ(err, 0);
    rig->link.lineLost = false;
    EXPECT_EQ(Ask("j"), LinkResult::Success);
    EXPECT_FALSE(rig->link.lineLost);
}

// Wine does not refuse a second open of a COM device (it ignores the share
// mode there), but it does of a file, as Windows does: a device name that
// is a file held open without sharing stands for a port another program has.
TEST(Win32PortOpen, APortHeldByAnotherProgramIsSaidSo) {
    auto folder = platform::MakePrivateTempFolder("velk-held-", nullptr);
    ASSERT_TRUE(folder);
    const std::filesystem::path file = *folder / "COMHELD";
    { std::ofstream(file) << "x"; }
    HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    MemorySettings settings;
    CWin32SerialPort port(&settings);
    port.SetDevicePath("\\\\.\\" + file.string());
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_FALSE(port.IsPortOpen());
    EXPECT_EQ(port.OpenError(), kPortInUseText);

    // Let go, it opens, and fails as what it is: no serial device.
    CloseHandle(holder);
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_NE(port.OpenError(), kPortInUseText);
    EXPECT_NE(port.OpenError(), "");
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
}

// The system's codes for a port held elsewhere, and one that is not.
TEST(Win32PortOpen, TheSystemsRefusalsOfAHeldPortAreSaidAsOnLinux) {
    EXPECT_EQ(CWin32SerialPort::OpenFailureText(ERROR_ACCESS_DENIED), kPortInUseText);
    EXPECT_EQ(CWin32SerialPort::OpenFailureText(ERROR_SHARING_VIOLATION), kPortInUseText);
    const std::string missing = CWin32SerialPort::OpenFailureText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, platform::SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(missing, kPortInUseText);
    EXPECT_NE(missing, "");
}

TEST(Win32PortOpen, AMissingPortFailsWithTheSystemsReason) {
    MemorySettings settings;
    CWin32SerialPort port(&settings);
    port.SetDevicePath("COM200");
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_FALSE(port.IsPortOpen());
    EXPECT_NE(port.OpenError(), "");
    EXPECT_EQ(port.ClosePort(), 1);
}

TEST(Win32PortFactory, ComIsTheWin32PortAndUsbThePlcsDriver) {
    RecordingShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    std::unique_ptr<CCommPort> com =
        CreateCommPort(shell, clock, settings, kPortTypeCom, nullptr).port;
    ASSERT_NE(dynamic_cast<CWin32SerialPort*>(com.get()), nullptr);
    com->ConfigurePort(PortSettings{9, {}});
    EXPECT_EQ(static_cast<CWin32SerialPort&>(*com).DevicePath(), "COM10");

    const MadePort usb = CreateCommPort(shell, clock, settings, kPortTypeUsb, nullptr);
    EXPECT_NE(dynamic_cast<CUSB*>(usb.port.get()), nullptr);
    EXPECT_EQ(usb.error, PortError::None);
}

}  // namespace
}  // namespace velk::test
