/*
 * Drives the USB port, its configuration and the device manager against a scripted backend, a fake
 * clock and a shell that records traces and posted messages. A port test prepares the backend,
 * opens the port, then compares results, traces and elapsed fake time, so waits of seconds cost
 * none. Handle-level checks go through the backend's lastHandle, which is used only after an open.
 * The configuration tests need no port: they load values from in-memory settings and the
 * environment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fake_usb_backend.h"
#include "platform/clock.h"
#include "port/device_manager.h"
#include "port/usb_port.h"
#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"

namespace velk {
namespace {

using Io = UsbDeviceHandle::Io;

const std::string kPlcId = "USB\\VID_F1E0&PID_0C21&REV_0100";

// Compares whole strings, so a trace counts only when its text matches to the last character, a
// trailing newline included.
int Count(const std::vector<std::string>& traces, const std::string& text) {
    return static_cast<int>(std::count(traces.begin(), traces.end(), text));
}

// The port is declared last and so destroyed first, while the backend, clock and shell it was
// built on still exist.
class UsbPortTest : public ::testing::Test {
  protected:
    UsbPortTest() {
        backend = std::make_shared<test::FakeUsbBackend>();
        port = std::make_unique<CUSB>(backend, UsbConfig{}, shell, clock, kMainWindow);
    }
    // Sets both things an open may consult: the interfaces the lookup finds, and one matching
    // device node, in the full and the present list, for a restart.
    void Attach(std::vector<std::string> paths = {"usb:001:004:0"}) {
        backend->interfaces = std::move(paths);
        backend->allNodes =
            backend->presentNodes = {UsbDeviceNode{kPlcId, "", "", "", "", "001:004"}};
    }
    // ASSERT_EQ leaves only this helper, so the calling test runs on after a failed open. Clearing
    // the traces lets a test compare just what follows the open.
    void OpenOrDie() {
        Attach();
        ASSERT_EQ(port->OpenPort(), 1);
        shell.traces.clear();
    }

    // An arbitrary non-null value, there to be compared with the window of a posted message.
    platform::WindowRef kMainWindow = reinterpret_cast<platform::WindowRef>(0x1234);
    test::RecordingShell shell;
    platform::FakeClock clock;
    std::shared_ptr<test::FakeUsbBackend> backend;
    std::unique_ptr<CUSB> port;
};

TEST_F(UsbPortTest, AbsentDeviceIsRestartedOnceThenTheOpenFails) {
    // The node makes the restart possible, but no interface is set, so the lookup fails before and
    // after it.
    backend->allNodes = backend->presentNodes = {UsbDeviceNode{kPlcId, "", "", "", "", "001:004"}};
    EXPECT_EQ(port->OpenPort(), 0);
    // Two listings and one restart cover the whole open: the second failed lookup does not start
    // another restart.
    EXPECT_EQ(backend->listCalls, 2);
    EXPECT_EQ(backend->restarted, std::vector<std::string>{"001:004"});
    EXPECT_EQ(Count(shell.traces, "CDeviceMgr::RestartDevice Call!!!!!!\n"), 1);
    EXPECT_EQ(Count(shell.traces, "CDeviceMgr::RestartDevice OK!!!!!!\n"), 1);
    // Each try: the stack's own trace of the failed call, then the port's exit.
    EXPECT_EQ(shell.traces,
              (std::vector<std::string>{
                  test::FakeUsbBackend::kNoMemberTrace, "CUSB::OpenByInterface error2: 259\n",
                  "CDeviceMgr::RestartDevice Call!!!!!!\n", "CDeviceMgr::RestartDevice OK!!!!!!\n",
                  test::FakeUsbBackend::kNoMemberTrace, "CUSB::OpenByInterface error2: 259\n",
                  "USB ClosePort OK!!!\n"}));
    EXPECT_EQ(port->OpenFailureText(), "no PLC found on USB");
    EXPECT_EQ(port->isOpen, 0);
    EXPECT_FALSE(port->HandleValid());
    EXPECT_FALSE(port->Registered());
    // The restart's pause runs on the clock.
    EXPECT_EQ(clock.NowMs(), 100);
}

TEST_F(UsbPortTest, RestartThatBringsTheDeviceBackOpensItOnTheSecondTry) {
    backend->allNodes = backend->presentNodes = {UsbDeviceNode{kPlcId, "", "", "", "", "001:004"}};
    // The device returns under a new address, 005 instead of 004, so the second try has to look
    // the path up again.
    backend->onRestart = [this] { backend->interfaces = {"usb:001:005:0"}; };
    EXPECT_EQ(port->OpenPort(), 1);
    EXPECT_EQ(port->isOpen, 1);
    EXPECT_EQ(port->DevicePath(), "usb:001:005:0");
    EXPECT_TRUE(port->Registered());
    EXPECT_EQ(port->OpenFailureText(), "");
}

TEST_F(UsbPortTest, OpenFailuresTraceTheirExitAndTheCode) {
    // Each row stops the open at a different stage: listing the set, finding a member, opening the
    // path. No device nodes are set, so the restart finds nothing to act on, yet the second try
    // still runs.
    struct Case {
        const char* name;
        std::function<void(test::FakeUsbBackend&)> setUp;
        std::string trace;
        std::string why;  // what the open's failure says
    } cases[] = {
        {"set not read", [](auto& b) { b.listError = usb_error::kAccessDenied; },
         "CUSB::OpenByInterface error1: 5",
         "the USB devices cannot be listed: access denied (no permission to use the device)"},
        {"no member", [](auto& b) {}, "CUSB::OpenByInterface error2: 259\n", "no PLC found on USB"},
        {"open refused",
         [](auto& b) {
             b.interfaces = {"usb:001:004:0"};
             // The error is tied to the path, so the lookup succeeds and only the open of that
             // path is refused.
             b.openErrors["usb:001:004:0"] = usb_error::kBusy;
         },
         "CUSB::OpenByInterface error3: 170",
         "the PLC's USB device cannot be opened: the device is busy (another program or driver "
         "holds it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingShell s;
        platform::FakeClock k;
        auto b = std::make_shared<test::FakeUsbBackend>();
        c.setUp(*b);
        CUSB p(b, UsbConfig{}, s, k, kMainWindow);
        EXPECT_EQ(p.OpenPort(), 0);
        EXPECT_EQ(Count(s.traces, c.trace), 2);  // first try and the try after the restart
        EXPECT_EQ(p.OpenFailureText(), c.why);
        // Nothing matched, so nothing was restarted and no result is traced.
        EXPECT_TRUE(b->restarted.empty());
        EXPECT_EQ(Count(s.traces, "CDeviceMgr::RestartDevice NG!!!!!!\n"), 0);
    }
}

TEST_F(UsbPortTest, TheFirstOfTwoDevicesIsOpened) {
    Attach({"usb:001:004:0", "usb:002:009:0"});
    ASSERT_EQ(port->OpenPort(), 1);
    // The second device is not even tried once the first has opened.
    EXPECT_EQ(backend->opened, std::vector<std::string>{"usb:001:004:0"});
    EXPECT_EQ(port->DevicePath(), "usb:001:004:0");
}

TEST_F(UsbPortTest, TheConfiguredInterfaceClassIsWhatIsSearched) {
    test::MemorySettings settings;
    // The prefix is accepted in lower case and written back in upper case: vid_abcd is read as
    // 0xABCD and comes back as VID_ABCD. The digits are hexadecimal, so 0A gives class 10.
    settings.values["USB/VendorId"] = "vid_abcd";
    settings.values["USB/ProductId"] = "PID_0042";
    settings.values["USB/InterfaceClass"] = "0A";
    UsbConfig config = UsbConfig::Load(&settings);
    CUSB p(backend, config, shell, clock, kMainWindow);
    PortSettings record;
    record.comPortIndex = 3;
    EXPECT_EQ(p.ConfigurePort(record), 1);
    // The result is not checked: no interface is attached, and the class the backend was asked for
    // is what counts.
    p.OpenPort();
    ASSERT_FALSE(backend->listedClasses.empty());
    EXPECT_EQ(backend->listedClasses[0], config.InterfaceClass());
    EXPECT_EQ(config.InterfaceClass(),
              (UsbInterfaceClass{0xABCD, 0x0042, 0x0A, config.interfaceGuid}));
    // The record carries the driver's interface class, whatever it held before.
    EXPECT_EQ(p.InterfaceGuid(), config.interfaceGuid);
    EXPECT_EQ(GuidText(p.InterfaceGuid()), UsbConfig::kDefaultInterfaceGuid);
    EXPECT_EQ(config.VendorIdText(), "VID_ABCD");
}

TEST(UsbConfigTest, ValuesThatDoNotParseKeepTheirDefaults) {
    // A vendor value needs its own prefix and exactly four hex digits. The list breaks this one
    // way at a time: nothing at all, no digits, five digits, the product's prefix, a G among the
    // digits, and no prefix.
    const char* bad[] = {"", "VID_", "VID_12345", "PID_1234", "VID_12G4", "1234"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        test::MemorySettings settings;
        settings.values["USB/VendorId"] = text;
        // 0x1FF is 511, above the 255 that a USB interface class can hold, so the default class
        // stays.
        settings.values["USB/InterfaceClass"] = "1FF";
        UsbConfig c = UsbConfig::Load(&settings);
        EXPECT_EQ(c.vendorId, UsbConfig::kDefaultVendorId);
        EXPECT_EQ(c.interfaceClass, UsbConfig::kDefaultInterfaceClass);
    }
    // Null settings are allowed and leave the defaults in place.
    EXPECT_EQ(UsbConfig::Load(nullptr).ProductIdText(), "PID_0C21");
}

// Sets an environment variable for the scope (empty: unset).
class ScopedEnv {
  public:
    // The destructor unsets the variable and does not bring back an earlier value, so two scopes
    // for the same name must not be nested.
    ScopedEnv(const char* name, const char* value) : name_(name) { Set(value); }
    ~ScopedEnv() { Set(""); }

  private:
    void Set(const char* value) {
#ifdef _WIN32
        // On Windows, setting an empty value removes the variable, so this one call covers both
        // cases.
        _putenv_s(name_.c_str(), value);
#else
        if (*value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
#endif
    }
    std::string name_;
};

TEST(UsbConfigTest, TheEnvironmentWinsOverTheSettings) {
    test::MemorySettings settings;
    settings.values["USB/VendorId"] = "VID_1111";
    settings.values["USB/ProductId"] = "PID_2222";
    {
        // Only the product and the GUID are overridden here. The vendor still comes from the
        // settings, which shows that the choice is made value by value.
        ScopedEnv product("VELK_USB_ProductId", "PID_0042");
        ScopedEnv guid("VELK_USB_InterfaceGuid", "{00112233-4455-6677-8899-AABBCCDDEEFF}");
        const UsbConfig c = UsbConfig::Load(&settings);
        EXPECT_EQ(c.vendorId, 0x1111);  // from the settings
        EXPECT_EQ(c.productId, 0x0042);
        EXPECT_EQ(GuidText(c.interfaceGuid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
        // Without settings (velk-frame) too.
        EXPECT_EQ(UsbConfig::Load(nullptr).ProductIdText(), "PID_0042");
        // A value that does not parse keeps the default, not the setting.
        ScopedEnv vendor("VELK_USB_VendorId", "VID_XYZW");
        EXPECT_EQ(UsbConfig::Load(&settings).vendorId, UsbConfig::kDefaultVendorId);
    }
    // The scopes have ended, so the setting counts again: Load reads the environment at each call
    // and keeps nothing from the earlier ones.
    EXPECT_EQ(UsbConfig::Load(&settings).productId, 0x2222);
}

TEST(UsbConfigTest, TheInterfaceGuidIsReadAsTheSystemWritesIt) {
    test::MemorySettings settings;
    settings.values["USB/InterfaceGuid"] = "{00112233-4455-6677-8899-aabbccddeeff}";
    const UsbConfig c = UsbConfig::Load(&settings);
    // The structure's first three fields are little-endian.
    EXPECT_EQ(c.interfaceGuid,
              (std::array<uint8_t, 16>{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                                       0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    // The last eight bytes keep the order of the text, while 00112233 is stored as 33 22 11 00.
    // GuidText undoes this and writes upper case, although the setting was in lower case.
    EXPECT_EQ(GuidText(c.interfaceGuid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");

    // Besides the empty text, the entries have a last group of 11 digits, no punctuation, an X in
    // place of the closing brace, a g among the digits, and a hyphen two places too early. The
    // last three have the full length, so a length check alone would let them through.
    const char* bad[] = {"",
                         "{00112233-4455-6677-8899-aabbccddeef}",
                         "00112233445566778899aabbccddeeff",
                         "{00112233-4455-6677-8899-aabbccddeeffX",
                         "{0011223g-4455-6677-8899-aabbccddeeff}",
                         "{00112233-4455-6677-88-99aabbccddeeff}"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        settings.values["USB/InterfaceGuid"] = text;
        EXPECT_EQ(GuidText(UsbConfig::Load(&settings).interfaceGuid),
                  UsbConfig::kDefaultInterfaceGuid);
    }
    settings.values["USB/InterfaceGuid"] = "5b3a6e1c-0d27-4f84-9a6b-2e71c8d40f93";  // no braces
    EXPECT_EQ(UsbConfig::Load(&settings).interfaceGuid, UsbConfig{}.interfaceGuid);
}

TEST_F(UsbPortTest, ASecondOpenKeepsTheDevice) {
    OpenOrDie();
    // Opening an open port reports success from the device it already holds. The backend sees no
    // second open.
    EXPECT_EQ(port->OpenPort(), 1);
    EXPECT_EQ(backend->opened.size(), 1u);
}

TEST_F(UsbPortTest, ClosedPortMovesNothingAndClosingTwiceIsHarmless) {
    uint8_t bytes[4] = {1, 2, 3, 4};
    int32_t flag = 0;
    EXPECT_EQ(port->SendData(bytes, 4, 0), 0);
    EXPECT_EQ(port->ReadData(bytes, 4, &flag, 0), 0);
    // Reading a closed port gives 0 bytes without raising the error flag, so the count alone does
    // not tell a closed port from an idle one.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(port->ClosePort(), 1);
    EXPECT_EQ(port->ClosePort(), 1);
    // Closing leaves its trace even when there was nothing to close, so two calls give two traces.
    EXPECT_EQ(Count(shell.traces, "USB ClosePort OK!!!\n"), 2);
}

TEST_F(UsbPortTest, ReadWithNothingQueuedReturnsAtOnce) {
    OpenOrDie();
    uint8_t buffer[256];
    int32_t flag = 0;
    EXPECT_EQ(port->ReadData(buffer, 256, &flag, 0), 0);
    // A count of 0 with the flag at 0 means there was nothing to read; a failed read sets the flag
    // to 1. The clock and the poll count show that no wait took place.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(clock.NowMs(), 0);
    EXPECT_EQ(backend->lastHandle->polls, 0);
}

TEST_F(UsbPortTest, QueuedBytesAreReadUpToTheCapacity) {
    OpenOrDie();
    // Six bytes against a capacity of four: the first read takes 6, 'A', 'B' and 4, and the second
    // takes the two 9s. The remainder must not be lost or flagged as an error.
    backend->lastHandle->input = {6, 'A', 'B', 4, 9, 9};
    uint8_t buffer[4] = {};
    int32_t flag = 0;
    EXPECT_EQ(port->ReadData(buffer, 4, &flag, 0), 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(port->ReadData(buffer, 4, &flag, 0), 2);
    EXPECT_EQ(flag, 0);
}

TEST_F(UsbPortTest, ReadPendingPastTheLimitFailsWithOnePipeReset) {
    backend->script.readStart = Io::Pending;
    // At -1 the transfer does not complete within the port's wait. The script is set before the
    // open so that it is in place when the handle is made.
    backend->script.pendingPolls = -1;
    OpenOrDie();
    // One byte has to be queued, because a read with an empty queue returns at once and would not
    // reach the pending transfer.
    backend->lastHandle->input = {1};
    uint8_t buffer[256];
    int32_t flag = 0;
    EXPECT_EQ(port->ReadData(buffer, 256, &flag, 0), 0);
    EXPECT_EQ(flag, 1);
    // The failed read cancels the transfer once and resets the pipe once. A repeat of either would
    // also show in the elapsed time below.
    EXPECT_EQ(backend->lastHandle->pipeResets, 1);
    EXPECT_EQ(backend->lastHandle->cancels, 1);
    EXPECT_EQ(Count(shell.traces, "USB Read Error!!!\n"), 1);
    // 1510 ms of 10 ms pauses, then 100 ms after the cancel and 500 after the reset.
    EXPECT_EQ(clock.NowMs(), 1510 + 100 + 500);
    EXPECT_EQ(port->isOpen, 1);  // the port stays open
}

TEST_F(UsbPortTest, ReadThatCompletesWithinTheLimitNeedsNoReset) {
    backend->script.readStart = Io::Pending;
    backend->script.pendingPolls = 149;  // done at 1490 ms
    OpenOrDie();
    backend->lastHandle->input = {6, 4};
    uint8_t buffer[256];
    int32_t flag = 0;
    // Success after a long wait looks just like an immediate one: the full count, the flag at 0
    // and no reset.
    EXPECT_EQ(port->ReadData(buffer, 256, &flag, 0), 2);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(backend->lastHandle->pipeResets, 0);
}

TEST_F(UsbPortTest, WritePendingPastTheLimitReturnsZeroAndResetsThePipe) {
    // pendingPolls keeps the fake's default, which here outlasts the port's wait. SendData has no
    // error flag, so its failure shows only as a count of 0.
    backend->script.writeStart = Io::Pending;
    OpenOrDie();
    uint8_t request[5] = {5, 'P', '1', '2', 3};
    EXPECT_EQ(port->SendData(request, 5, 0), 0);
    EXPECT_EQ(Count(shell.traces, "USB SendData Error!!!\n"), 1);
    EXPECT_EQ(backend->lastHandle->pipeResets, 1);
}

TEST_F(UsbPortTest, WriteThatCompletesReportsItsCount) {
    backend->script.writeStart = Io::Pending;
    backend->script.pendingPolls = 3;
    OpenOrDie();
    uint8_t request[5] = {5, 'P', '1', '2', 3};
    EXPECT_EQ(port->SendData(request, 5, 0), 5);
    // A null buffer is refused despite its length of 5, and nothing reaches the device: written
    // still holds just the five bytes of the first call.
    EXPECT_EQ(port->SendData(nullptr, 5, 0), 0);
    EXPECT_EQ(backend->lastHandle->written.size(), 5u);
}

// Errors that say the device is gone or refused skip the pipe-reset request.
TEST_F(UsbPortTest, FailedTransfersResetThePipeUnlessTheDeviceIsGone) {
    // controlRequest tells whether the port is expected to send the pipe-reset request after this
    // error. Each error is tried on a write and on a read, with a new backend, shell and clock so
    // that counts and times start from zero.
    struct Case {
        int32_t error;
        bool controlRequest;
    } cases[] = {{usb_error::kDeviceNotConnected, false},
                 {usb_error::kAccessDenied, false},
                 {usb_error::kCrc, false},
                 {usb_error::kGenFailure, true},
                 {usb_error::kIoDevice, true}};
    for (const Case& c : cases) {
        for (bool write : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.error << (write ? " write" : " read"));
            test::RecordingShell s;
            platform::FakeClock k;
            auto b = std::make_shared<test::FakeUsbBackend>();
            b->interfaces = {"usb:001:004:0"};
            (write ? b->script.writeStart : b->script.readStart) = Io::Failed;
            b->script.startError = c.error;
            CUSB p(b, UsbConfig{}, s, k, kMainWindow);
            ASSERT_EQ(p.OpenPort(), 1);
            uint8_t data[8] = {1};
            int32_t flag = 0;
            // Needed for the read rows only: without a queued byte the read would return 0 before
            // any transfer could fail.
            b->lastHandle->input = {1};
            if (write)
                EXPECT_EQ(p.SendData(data, 8, 0), 0);
            else
                EXPECT_EQ(p.ReadData(data, 8, &flag, 0), 0);
            // Only ReadData is given the flag, so it keeps its 0 in the write rows.
            EXPECT_EQ(flag, write ? 0 : 1);
            EXPECT_EQ(b->lastHandle->pipeResets, c.controlRequest ? 1 : 0);
            // The reset request and this trace exclude each other: one reset and no trace, or no
            // reset and one trace.
            EXPECT_EQ(Count(s.traces, "CUSB::ResetUSBPipe\n"), c.controlRequest ? 0 : 1);
            EXPECT_EQ(b->lastHandle->cancels, 1);
            // The cancel is followed by 100 ms in every row. A reset adds 500 ms, which gives 600.
            EXPECT_EQ(k.NowMs(), c.controlRequest ? 600 : 100);
        }
    }
}

TEST_F(UsbPortTest, RemovalClosesThePortAndPostsOnce) {
    OpenOrDie();
    // The notice arrives through the handler that the open registered, not through a direct call
    // to OnDeviceChange.
    backend->DeliverRemoval();
    EXPECT_EQ(port->isOpen, 0);
    EXPECT_FALSE(port->HandleValid());
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0].window, kMainWindow);
    EXPECT_EQ(shell.posted[0].message, UM_READCOMPLETE);
    // The order matters: the port is closed before the message is posted, so whoever handles the
    // message finds it already closed.
    EXPECT_EQ(shell.traces,
              (std::vector<std::string>{"DBT_DEVICEREMOVECOMPLETE\n", "USB ClosePort OK!!!\n",
                                        "CloseCom out2\n", "PostMessage UM_READCOMPLETE (1)\n"}));
    // A second broadcast finds the port closed.
    backend->DeliverRemoval();
    DeviceChangeData data{CUSB::kDbtDevTypDeviceInterface};
    // The direct call must agree with the handler: on a closed port it returns 0 and posts no
    // second message.
    EXPECT_EQ(port->OnDeviceChange(CUSB::kDbtDeviceRemoveComplete, &data), 0);
    EXPECT_EQ(shell.posted.size(), 1u);
}

TEST_F(UsbPortTest, OtherDeviceEventsLeaveThePortOpen) {
    OpenOrDie();
    // The data is of the same kind as for a removal, so only the event code keeps the port open.
    DeviceChangeData data{CUSB::kDbtDevTypDeviceInterface};
    EXPECT_EQ(port->OnDeviceChange(0x8000, &data), 0);  // arrival
    EXPECT_EQ(port->isOpen, 1);
    EXPECT_TRUE(shell.posted.empty());
}

TEST_F(UsbPortTest, OlderHostsCheckTheNoticeKind) {
    // On version 4.0 a removal closes the port only when it comes with data of kind 5; without
    // data, or with kind 2, it returns 1 and the port stays open. Version 3.51 returns 0 and
    // leaves the port open even for kind 5, so a result of 0 does not by itself mean that the port
    // was closed.
    struct Case {
        CUSB::HostVersion version;
        bool withData;
        int32_t deviceType;
        int32_t result;
        bool closed;
    } cases[] = {{{4, 0}, false, 0, 1, false},
                 {{4, 0}, true, 2, 1, false},
                 {{4, 0}, true, 5, 0, true},
                 {{3, 51}, true, 5, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.major);
        test::RecordingShell s;
        auto b = std::make_shared<test::FakeUsbBackend>();
        b->interfaces = {"usb:001:004:0"};
        CUSB p(b, UsbConfig{}, s, clock, kMainWindow);
        p.SetHostVersion(c.version);
        ASSERT_EQ(p.OpenPort(), 1);
        DeviceChangeData data{c.deviceType};
        EXPECT_EQ(p.OnDeviceChange(CUSB::kDbtDeviceRemoveComplete, c.withData ? &data : nullptr),
                  c.result);
        EXPECT_EQ(p.isOpen == 0, c.closed);
        EXPECT_EQ(s.posted.size(), c.closed ? 1u : 0u);
        if (c.closed) {
            // The trace ends in (2) here and in (1) for a removal delivered through the registered
            // handler, which tells the two ways of closing apart.
            EXPECT_EQ(Count(s.traces, "PostMessage UM_READCOMPLETE (2)\n"), 1);
        }
    }
}

TEST_F(UsbPortTest, FailedRegistrationIsTracedAndTheOpenStands) {
    backend->registerError = usb_error::kAccessDenied;
    Attach();
    EXPECT_EQ(port->OpenPort(), 1);
    // The open still returns 1 because transfers do not depend on the notice. What is missing is
    // the registration, so the port will not hear of a removal from the backend.
    EXPECT_EQ(Count(shell.traces, "CUSB::RegisterDevEvent() error : 5\n"), 1);
    EXPECT_FALSE(port->Registered());
}

TEST_F(UsbPortTest, DestroyingThePortDropsItsRegistration) {
    OpenOrDie();
    EXPECT_EQ(backend->handlers.size(), 1u);
    port.reset();
    // A handler left behind would outlive the port it was registered for, and the next removal
    // would still call it.
    EXPECT_TRUE(backend->handlers.empty());
}

TEST(UsbElapsedTest, TicksAcrossAWrapOfTheCounter) {
    EXPECT_EQ(CUSB::ElapsedTicks(100, 1601), 1501u);
    EXPECT_EQ(CUSB::ElapsedTicks(0xFFFFFF00u, 0x5DC), 0xFFu + 0x5DC);
    EXPECT_EQ(CUSB::ElapsedTicks(7, 7), 0u);
}

// ---- device manager ----------------------------------------------------------

UsbDeviceNode Node(std::string id, std::string location) {
    // Only the id and the location are filled in: the id decides the match, and the fake records a
    // restart by its location.
    UsbDeviceNode n;
    n.hardwareId = std::move(id);
    n.location = std::move(location);
    return n;
}

TEST(DeviceManagerTest, RestartPicksTheFirstPresentMatch) {
    // Matching takes two steps. Vendor and product are looked for in the hardware id without
    // regard to case, then the same id must stand in the present list with exactly the same text.
    // In the second row the first record matches but is not present, so the search goes on to
    // "here".
    struct Case {
        const char* name;
        std::vector<UsbDeviceNode> all, present;
        std::vector<std::string> restarted;
    } cases[] = {
        {"lower-case id",
         {Node("usb\\vid_f1e0&pid_0c21&rev_0100", "1")},
         {Node("usb\\vid_f1e0&pid_0c21&rev_0100", "1")},
         {"1"}},
        {"absent record skipped",
         {Node(kPlcId, "gone"), Node("USB\\VID_F1E0&PID_0C21&REV_0200", "here")},
         {Node("USB\\VID_F1E0&PID_0C21&REV_0200", "here")},
         {"here"}},
        {"ids at the very start do not count",
         {Node("VID_F1E0&PID_0C21", "1")},
         {Node("VID_F1E0&PID_0C21", "1")},
         {}},
        {"other product",
         {Node("USB\\VID_F1E0&PID_0C22", "1")},
         {Node("USB\\VID_F1E0&PID_0C22", "1")},
         {}},
        // Presence is matched by exact id, so the second of two equal ids stays absent.
        {"equal ids", {Node(kPlcId, "a"), Node(kPlcId, "b")}, {Node(kPlcId, "b")}, {"a"}},
        {"present id differs in case",
         {Node(kPlcId, "a")},
         {Node("usb\\vid_f1e0&pid_0c21&rev_0100", "a")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeUsbBackend backend;
        test::RecordingShell shell;
        platform::FakeClock clock;
        backend.allNodes = c.all;
        backend.presentNodes = c.present;
        CDeviceMgr manager(backend, shell, clock);
        int32_t r = manager.RestartDevice("VID_F1E0", "PID_0C21");
        EXPECT_EQ(r, c.restarted.empty() ? 0 : 1);
        EXPECT_EQ(backend.restarted, c.restarted);
        // The 100 ms pause belongs to a restart that took place; a search without a match costs no
        // time.
        EXPECT_EQ(clock.NowMs(), c.restarted.empty() ? 0 : 100);
    }
}

TEST(DeviceManagerTest, FailedRestartIsTracedAndLongPropertiesAreCut) {
    test::FakeUsbBackend backend;
    test::RecordingShell shell;
    platform::FakeClock clock;
    UsbDeviceNode n = Node(kPlcId, "1");
    n.description = std::string(400, 'd');
    backend.allNodes = backend.presentNodes = {n};
    backend.restartOk = false;
    CDeviceMgr manager(backend, shell, clock);
    // The 400 characters are cut to one less than the buffer size, which leaves room for the
    // terminating zero.
    EXPECT_EQ(manager.Devices().at(0).description.size(), CDeviceMgr::kPropertyBufferSize - 1);
    EXPECT_EQ(manager.Devices().at(0).present, 1);
    EXPECT_EQ(manager.RestartDevice("VID_F1E0", "PID_0C21"), 0);
    // The NG trace means that a matching device was found and its restart refused; an open that
    // matches no device leaves no such trace. The Call trace is absent, so it comes from the port
    // and not from the manager.
    EXPECT_EQ(shell.traces, std::vector<std::string>{"CDeviceMgr::RestartDevice NG!!!!!!\n"});
}

}  // namespace
}  // namespace velk
