// The Windows USB port under wine: the port contract and the driver's ways
// (time-outs, the pipe reset, removal notices) on the driver's stand-in, and
// the no-device path through wine's own SetupAPI. Built for Windows only, as
// a program of its own (the contract suite is included once a program).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/port/win32_usb_stand_in.h"
#include "e2e/port/wine_sim_process.h"
#include "link/transaction.h"
#include "online/connect_sequence.h"
#include "platform/clock.h"
#include "platform/temp_folder.h"
#include "platform/win32_text.h"
#include "port/port_factory.h"
#include "port/usb_port.h"
#include "support/core/memory_settings.h"
#include "support/core/port_contract.h"

namespace velk::test {
namespace {

const platform::WindowRef kMainWindow = reinterpret_cast<platform::WindowRef>(0x5150);

struct Win32UsbRig : PortRig {
    explicit Win32UsbRig(std::vector<std::string> simArgs = {"--fast"})
        : PortRig(clock),
          sim(std::make_unique<WineSimProcess>(UsbStandInCom(), std::move(simArgs))),
          backend(std::make_shared<CWin32UsbBackend>(UsbStandInCom())) {
        auto p = std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, kMainWindow);
        p->ConfigurePort(PortSettings{});
        usb = p.get();
        link.port.SetCurrentPort(std::move(p));
    }
    ~Win32UsbRig() override { DropPort(); }
    std::string Unavailable() const override { return sim->Error(); }
    void Pause() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    platform::SteadyClock clock;
    std::unique_ptr<WineSimProcess> sim;
    std::shared_ptr<CWin32UsbBackend> backend;
    CUSB* usb = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Ports, PortContract,
                         ::testing::Values(PortRigParam{
                             "Win32Usb", [] { return std::make_unique<Win32UsbRig>(); }}),
                         PortRigName);

class Win32Usb : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> args) {
        rig = std::make_unique<Win32UsbRig>(std::move(args));
        ASSERT_EQ(rig->sim->Error(), "");
        ASSERT_EQ(rig->link.OpenPort(), 1) << rig->usb->OpenFailureText();
        rig->shell.traces.clear();
    }
    LinkResult Ask(const char* chars) { return Exchange(rig->link, nullptr, chars); }
    void TearDown() override {
        if (HasFailure() && rig)
            for (const std::string& t : rig->shell.traces)
                std::fprintf(stderr, "trace: %s\n", t.c_str());
    }

    std::unique_ptr<Win32UsbRig> rig;
};

TEST_F(Win32Usb, OpensTheDeviceFileAndRegistersForTheClasssNotices) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast"}));
    EXPECT_EQ(rig->usb->DevicePath(), UsbStandInCom());
    EXPECT_EQ(rig->usb->isOpen, 1);
    // wine's RegisterDeviceNotificationW took the hidden window's registration.
    EXPECT_TRUE(rig->usb->Registered());
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, CWin32UsbBackend::kNoticeWindowClass,
                               CWin32UsbBackend::kNoticeWindowName);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(found, static_cast<HWND>(rig->backend->NoticeWindow()));
    EXPECT_EQ(Ask("j"), LinkResult::Success);
}

// The device file is opened without sharing. Wine ignores the share mode of
// a COM device but keeps it for a file, as Windows does for the driver's: a
// device file that another program holds is refused, with the system's reason.
TEST(Win32UsbOpen, ADeviceFileHeldElsewhereIsRefusedWithTheSystemsReason) {
    auto folder = platform::MakePrivateTempFolder("velk-usb-held-", nullptr);
    ASSERT_TRUE(folder);
    const std::filesystem::path file = *folder / "plc-device";
    { std::ofstream(file) << "x"; }
    HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    RecordingShell shell;
    platform::FakeClock clock;
    auto backend = std::make_shared<CWin32UsbBackend>("\\\\.\\" + file.string());
    CUSB port(backend, UsbConfig{}, shell, clock, kMainWindow);
    port.ConfigurePort(PortSettings{});
    EXPECT_EQ(port.OpenPort(), 0);
    EXPECT_EQ(port.OpenFailureText(), "the PLC's USB device cannot be opened: " +
                                          platform::SystemErrorText(ERROR_SHARING_VIOLATION));
    int refusals = 0;
    for (const std::string& t : shell.traces)
        refusals += t == "CUSB::OpenByInterface error3: " + std::to_string(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(refusals, 2);  // the open, and the open after the restart attempt
    EXPECT_EQ(port.isOpen, 0);

    CloseHandle(holder);
    EXPECT_EQ(port.OpenPort(), 1) << port.OpenFailureText();
    EXPECT_EQ(port.OpenFailureText(), "");
    port.ClosePort();
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
}

// Removal of a device of the class: the port closes at once and the main
// window is told once; a notice of another class, another event, or a second
// removal while closed changes nothing.
TEST_F(Win32Usb, ARemovalNoticeClosesThePortAndPostsOnce) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast"}));
    std::array<uint8_t, 16> other = UsbConfig{}.interfaceGuid;
    other[15] ^= 0xFF;
    SendRemovalNotice(*rig->backend, other);
    SendRemovalNotice(*rig->backend, UsbConfig{}.interfaceGuid, DBT_DEVICEARRIVAL);
    EXPECT_EQ(rig->usb->isOpen, 1);
    EXPECT_TRUE(rig->shell.posted.empty());

    SendRemovalNotice(*rig->backend, UsbConfig{}.interfaceGuid);
    EXPECT_EQ(rig->usb->isOpen, 0);
    EXPECT_FALSE(rig->usb->HandleValid());
    EXPECT_FALSE(rig->usb->Registered());
    EXPECT_EQ(rig->shell.traces,
              (std::vector<std::string>{"DBT_DEVICEREMOVECOMPLETE\n", "USB ClosePort OK!!!\n",
                                        "CloseCom out2\n", "PostMessage UM_READCOMPLETE (1)\n"}));
    ASSERT_EQ(rig->shell.posted.size(), 1u);
    EXPECT_EQ(rig->shell.posted[0].message, UM_READCOMPLETE);
    EXPECT_EQ(rig->shell.posted[0].window, kMainWindow);

    SendRemovalNotice(*rig->backend, UsbConfig{}.interfaceGuid);
    EXPECT_EQ(rig->shell.posted.size(), 1u);
    uint8_t buffer[16];
    int32_t flag = 0;
    EXPECT_EQ(rig->usb->ReadData(buffer, 16, &flag, 0), 0);
    EXPECT_EQ(rig->usb->SendData(buffer, 1, 0), 0);
    // The device file was let go: it opens again.
    EXPECT_EQ(rig->link.OpenPort(), 1) << rig->usb->OpenFailureText();
    EXPECT_EQ(Ask("j"), LinkResult::Success);
}

// A device that stops answering: a request it never answers runs into the
// transaction's own limit, reads return at once meanwhile and reset nothing,
// and the port stays open for the next request.
TEST_F(Win32Usb, AnUnansweredRequestTimesOutAndThePortStaysOpen) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast", "--fault", "no-reply:count=1"}));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("j"), LinkResult::NoResponse);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("the unanswered exchange ended after %lld ms (limit %d ms)\n",
                static_cast<long long>(ms), kReplyTimeoutMs);
    EXPECT_EQ(rig->usb->isOpen, 1);
    EXPECT_EQ(rig->backend->PipeResets(), 0);
    EXPECT_TRUE(rig->shell.traces.empty());
    EXPECT_EQ(Ask("j"), LinkResult::Success);
}

// A device that stops taking bytes (the simulator stopped, its line full):
// the write stays pending, is given up after 1500 ms, and the pipe reset
// (control code 0x220007) goes to the driver, which the COM port standing
// for it refuses. The port stays open.
TEST_F(Win32Usb, AWriteThatStaysPendingIsGivenUpWithOnePipeReset) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fast"}));
    ASSERT_EQ(Ask("j"), LinkResult::Success);
    rig->shell.traces.clear();
    ASSERT_TRUE(rig->sim->Pause(true));
    const std::vector<uint8_t> block(1 << 20, 'x');
    int32_t sent = 0;
    long long failedAfterMs = -1;
    for (int i = 0; i < 8 && failedAfterMs < 0; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        sent = rig->usb->SendData(block.data(), static_cast<int32_t>(block.size()), 0);
        if (sent == 0)
            failedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - t0)
                                .count();
    }
    rig->sim->Pause(false);
    ASSERT_GE(failedAfterMs, 0) << "the line never filled up";
    std::printf(
        "the pending write failed after %lld ms (limit 1500 ms, then 100 + 500 ms "
        "around the pipe reset)\n",
        failedAfterMs);
    EXPECT_GE(failedAfterMs, CUSB::kTransferLimitMs);
    EXPECT_EQ(rig->shell.traces, std::vector<std::string>{"USB SendData Error!!!\n"});
    EXPECT_EQ(rig->backend->PipeResets(), 1);
    // The COM port knows no such request; the system said so.
    EXPECT_NE(rig->backend->LastPipeResetError(), 0u);
    EXPECT_EQ(rig->usb->isOpen, 1);
}

// No PLC on this machine: wine's SetupAPI has no device of the class. One
// restart attempt (nothing to restart), a second look, then the editor's
// "Failed to open port." and the port closed.
TEST(Win32UsbNoDevice, TheSystemsSetupApiFindsNoneAndTheOpenFails) {
    RecordingShell shell;
    platform::SteadyClock clock;
    MemorySettings settings;
    LinkSession link(shell, clock);
    std::unique_ptr<CCommPort> port =
        CreateCommPort(shell, clock, settings, kPortTypeUsb, kMainWindow).port;
    CUSB* usb = dynamic_cast<CUSB*>(port.get());
    ASSERT_NE(usb, nullptr);
    const ConnectOutcome connected =
        ConnectSequence(link, kMainWindow, std::move(port), PortSettings{}, 0, nullptr);
    EXPECT_FALSE(connected.outcome.Succeeded());
    EXPECT_EQ(connected.step, ConnectStep::OpenPort);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Failed to open port.");
    const std::vector<std::string> lookup = {"SetupDiEnumDeviceInterfaces fail\n",
                                             "CUSB::OpenByInterface error2: 259\n"};
    std::vector<std::string> expected = lookup;
    expected.push_back("CDeviceMgr::RestartDevice Call!!!!!!\n");
    expected.insert(expected.end(), lookup.begin(), lookup.end());
    expected.push_back("USB ClosePort OK!!!\n");
    EXPECT_EQ(shell.traces, expected);
    EXPECT_EQ(usb->isOpen, 0);
    EXPECT_FALSE(usb->Registered());
    EXPECT_EQ(usb->OpenFailureText(), "no PLC found on USB");
}

}  // namespace
}  // namespace velk::test
