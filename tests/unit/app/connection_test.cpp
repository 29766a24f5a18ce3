/*
 * Tests how the chosen port and CPU mode travel between the settings store, AppState, the status
 * texts and the online menu. Tests seed the in-memory store or the state, call one of the
 * connection functions, then look at the state, the stored strings or what the recording shell
 * saw. State and store last for a whole test, so loops over cases either reset them or depend on
 * what the previous row left.
 */
#include "app/connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/core/memory_settings.h"
#include "support/core/recording_shell.h"

namespace velk {
namespace {

// The state is built from the other three members, so it is declared last: they are constructed
// before it and destroyed after it.
class ConnectionTest : public ::testing::Test {
  protected:
    test::RecordingShell shell;
    platform::FakeClock clock;
    test::MemorySettings settings;
    AppState state{shell, clock, settings};

    // A null pointer leaves the key as it is, which in a cleared store means missing; an empty
    // string is stored as an empty value.
    void Store(const char* port, const char* mode) {
        if (port)
            settings.values["VELKFEDIT/ConnectInfo/Port"] = port;
        if (mode)
            settings.values["VELKFEDIT/ConnectInfo/Mode"] = mode;
    }
};

// Nothing is stored here, so the read must leave the values set beforehand alone instead of
// putting zeros there.
TEST_F(ConnectionTest, MissingGroupKeepsWhatIsThere) {
    state.connect.portIndex = 2;  // as a remembered frame file set it
    state.connect.cpuMode = 1;
    ReadConnectSettings(state);
    EXPECT_EQ(state.connect.portIndex, 2);
    EXPECT_EQ(state.connect.cpuMode, 1);
    EXPECT_FALSE(state.connect.useUsb);
}

// Text after the number is ignored and text without a number reads as 0: "7abc" gives 7, "none"
// gives 0. The COM index follows the port except for 15, which means USB. In the last row the cut
// leaves "0000001", hence port 1.
TEST_F(ConnectionTest, ReadTakesLeadingNumbersAndAlignsThePort) {
    struct Case {
        const char* port;
        const char* mode;
        int32_t portIndex;
        int32_t cpuMode;
        bool useUsb;
        uint32_t comIndex;
    };
    const Case cases[] = {
        {"0", "0", 0, 0, false, 0},        {"3", "2", 3, 2, false, 3},
        {"15", "0", 15, 0, true, 0},       {"7abc", "1x", 7, 1, false, 7},
        {"  4", "", 4, 0, false, 4},       {"none", "two", 0, 0, false, 0},
        {nullptr, "1", 0, 1, false, 0},     // Port missing
        {"5", nullptr, 5, 0, false, 5},     // Mode missing
        {"00000015", "0", 1, 0, false, 1},  // only 7 characters fit the 8-byte buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port ? c.port : "(none)") + "/" + (c.mode ? c.mode : "(none)"));
        // Without this, a row with a null port or mode would read the previous row's value.
        settings.values.clear();
        state.connect = ConnectSettings{};
        // A known start value, since a USB row leaves the COM index untouched and expects to find
        // 0.
        state.connect.portSettings.comPortIndex = 0;
        Store(c.port, c.mode);
        ReadConnectSettings(state);
        EXPECT_EQ(state.connect.portIndex, c.portIndex);
        EXPECT_EQ(state.connect.cpuMode, c.cpuMode);
        EXPECT_EQ(state.connect.useUsb, c.useUsb);
        EXPECT_EQ(state.connect.portSettings.comPortIndex, c.comIndex);
    }
}

TEST_F(ConnectionTest, UsbKeepsThePreviousComIndex) {
    state.connect.portSettings.comPortIndex = 4;
    Store("15", "0");
    ReadConnectSettings(state);
    EXPECT_TRUE(state.connect.useUsb);
    EXPECT_EQ(state.connect.portSettings.comPortIndex, 4u);
}

TEST_F(ConnectionTest, WriteThenReadRoundTrips) {
    state.connect.portIndex = 15;
    state.connect.cpuMode = 2;
    WriteConnectSettings(state);
    EXPECT_EQ(settings.values["VELKFEDIT/ConnectInfo/Port"], "15");
    EXPECT_EQ(settings.values["VELKFEDIT/ConnectInfo/Mode"], "2");

    // A second state over the same store, so the values can only have come through the settings.
    // The USB flag is not checked in the store; it follows from port 15.
    AppState fresh{shell, clock, settings};
    ReadConnectSettings(fresh);
    EXPECT_EQ(fresh.connect.portIndex, 15);
    EXPECT_EQ(fresh.connect.cpuMode, 2);
    EXPECT_TRUE(fresh.connect.useUsb);
}

// The failure shows neither as a message box nor as a partly written store.
TEST_F(ConnectionTest, FailedWriteIsNotReported) {
    settings.failWrites = true;
    WriteConnectSettings(state);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(settings.values.empty());
}

// The other port sits beside Port: an unknown kind (a later version's) or
// an empty value leaves Port's choice in force; Port itself is kept.
TEST_F(ConnectionTest, AnOtherPortIsReadBesidePortAndWrittenBack) {
    struct Case {
        const char* stored;
        const char* other;
        bool usb;
    } cases[] = {
        {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0", false},
        {"serial:COM12", "serial:COM12", false},
        {"tcp:10.0.0.5:4001", "", true},
        {"serial:", "", true},
        {"", "", true},
    };
    // The state is not reset between rows, so the tcp row also proves that a refused value
    // replaces the COM12 accepted just before, rather than leaving it in force.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("15", "0");
        settings.values["VELKFEDIT/ConnectInfo/OtherPort"] = c.stored;
        ReadConnectSettings(state);
        EXPECT_EQ(state.connect.otherPort, c.other);
        EXPECT_EQ(state.connect.useUsb, c.usb);
        EXPECT_EQ(state.connect.portIndex, 15);
        // An empty expected string has a zero first character, which picks the USB text that
        // Port's 15 stands for.
        EXPECT_EQ(StatusPortText(state.connect),
                  *c.other ? "Port: " + OtherPortAddress(c.other) : std::string("Port: USB"));
        WriteConnectSettings(state);
        EXPECT_EQ(settings.values.at("VELKFEDIT/ConnectInfo/OtherPort"), c.other);
        EXPECT_EQ(settings.values.at("VELKFEDIT/ConnectInfo/Port"), "15");
    }
}

// Ports count from 0 but are shown from 1, so 7 reads COM 8, and 15 reads USB. Mode 9 is shown as
// mode 2 is. The space before the colon differs between Stand Alone and the redundancy texts and
// is compared exactly.
TEST(StatusLine, Texts) {
    struct Case {
        int32_t port;
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Port: COM 1,  CPU: Stand Alone\n"},   {7, 1, "Port: COM 8,  CPU : Redundancy-A\n"},
        {2, 2, "Port: COM 3,  CPU : Redundancy-B\n"}, {15, 0, "Port: USB,  CPU: Stand Alone\n"},
        {15, 9, "Port: USB,  CPU : Redundancy-B\n"},
    };
    for (const Case& c : cases) {
        ConnectSettings s;
        s.portIndex = c.port;
        s.cpuMode = c.mode;
        EXPECT_EQ(StatusLineText(s), c.text);
    }
}

TEST_F(ConnectionTest, MenuStateGraysByNumberAndClearsTheStatusLine) {
    // Only the address of tag matters: it stands for the main window and must come back with every
    // menu change.
    int tag = 0;
    state.mainWindow = &tag;
    std::string statusLine = "Port: COM 1,  CPU: Stand Alone\n";
    int statusWrites = 0;
    state.setStatusLine = [&](std::string_view t) {
        statusLine = t;
        ++statusWrites;
    };

    // Whether each command is enabled while connected; the disconnected pass expects the exact
    // opposite for every entry.
    const std::map<int, bool> connectedExpected = {
        {cmd::kConnect, false},
        {cmd::kPort, false},
        {cmd::kDisconnect, true},
        {cmd::kRead, true},
        {cmd::kWrite, true},
        {cmd::kVerify, true},
        {cmd::kOsDownload, true},
        {cmd::kChangeRunStop, true},
        {cmd::kDiagnosticTest, true},
        {cmd::kOnlineChangeMode, true},
        {cmd::kFlashInformation, true},
        {cmd::kFlashWrite, true},
        {cmd::kMonitor, true},
    };
    for (bool connected : {true, false}) {
        shell.menuChanges.clear();
        statusWrites = 0;
        SetOnlineMenuState(state, connected);
        std::map<int, bool> seen;
        for (const auto& m : shell.menuChanges) {
            EXPECT_EQ(m.window, &tag);
            seen[m.command] = m.enabled;
        }
        // Checked first, because seen[command] below adds a missing command as false, which could
        // pass for a grayed one.
        ASSERT_EQ(seen.size(), connectedExpected.size());
        for (const auto& [command, whenConnected] : connectedExpected) {
            EXPECT_EQ(seen[command], connected ? whenConnected : !whenConnected) << command;
        }
        // Only the disconnected state clears the line.
        EXPECT_EQ(statusWrites, connected ? 0 : 1);
    }
    // The connected pass ran first and wrote nothing, so the empty text comes from the
    // disconnected pass.
    EXPECT_EQ(statusLine, "");
}

}  // namespace
}  // namespace velk
