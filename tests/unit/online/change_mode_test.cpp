/*
 * Checks how a module's operation mode travels between its reply bytes, the record, the dialog's
 * buttons and the write command. DecodeModeReply and RecordFromReply turn four bytes into a
 * record, ShowRecord puts that record on a ModeButtons, and RecordFromButtons takes it off again
 * for WriteOperationModeBlock. Two rules shape the buttons on the way: the module version decides
 * which modes are offered, and the channel setting decides whether the RS-422 side can be used.
 * The version is asked for through a callback, so the tests can count the requests.
 */
#include "online/change_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::test {
namespace {

// These codes are also the positions in the six-character strings further down.
constexpr int kUser = 0, kDed = 1, kLib = 2, kOberix = 3, kRtu = 4, kAscii = 5;

// Switch positions 0 to 7 replace the modes and the setting in the reply with fixed ones, while
// the other positions tested let the reply's own values through. With position 6 the reply still
// says Dedicated and User Defined, but the record says Oberix and User Defined.
TEST(ModeSwitch, TableStatusLineAndReplyBytes) {
    struct Case {
        int position;
        OperationModeRecord record;  // from the reply {1, 0, 1, position}, location 1
        const char* status;
    };
    // The reply's own bytes: RS-232C Dedicated, RS-422 User Defined, Stand Alone.
    const Case cases[] = {
        {0, {1, kUser, kUser, 0}, "Mode switch is No.0 off-line mode."},
        {1, {1, kDed, kDed, 0}, "Mode switch is No.1 off-line mode."},
        {2, {1, kUser, kUser, 1}, "Mode switch is No.2 off-line mode."},
        {3, {1, kDed, kDed, 1}, "Mode switch is No.3 off-line mode."},
        {4, {1, kUser, kDed, 1}, "Mode switch is No.4 off-line mode."},
        {5, {1, kDed, kUser, 1}, "Mode switch is No.5 off-line mode."},
        {6, {1, kOberix, kUser, 1}, "Mode switch is No.6 off-line mode."},
        {7, {1, kOberix, kDed, 1}, "Mode switch is No.7 off-line mode."},
        {8, {1, kDed, kUser, 1}, ""},
        {9, {1, kDed, kUser, 1}, "Mode switch is No.9 on-line mode."},
        {10, {1, kDed, kUser, 1}, ""},
        {255, {1, kDed, kUser, 1}, ""},
    };
    for (const Case& c : cases) {
        // The order is RS-232C mode, RS-422 mode, channel setting, switch position. Only the last
        // one changes, so a difference between the records comes from the switch.
        const uint8_t bytes[4] = {kDed, kUser, 1, static_cast<uint8_t>(c.position)};
        const auto reply = DecodeModeReply(bytes, 4);
        ASSERT_TRUE(reply);
        EXPECT_EQ(RecordFromReply(1, *reply), c.record) << "switch " << c.position;
        EXPECT_EQ(ModeSwitchStatusText(c.position), c.status) << "switch " << c.position;
    }
}

// All four bytes are needed because the switch position is the last of them; without it the modes
// before it can't be interpreted.
TEST(ModeSwitch, ShortReplyIsNoAnswer) {
    const uint8_t bytes[4] = {1, 0, 1, 9};
    EXPECT_FALSE(DecodeModeReply(bytes, 3));
    EXPECT_FALSE(DecodeModeReply(nullptr, 4));
    EXPECT_TRUE(DecodeModeReply(bytes, 4));
}

// Enabled states written as six characters per side, by code: 'e' enabled,
// '-' disabled (the RS-422 side has no Oberix button: always '-').
std::string Enabled(const std::array<bool, kChannelModeCount>& e) {
    std::string s;
    for (bool b : e)
        s += b ? 'e' : '-';
    return s;
}

TEST(VersionRule, VersionsThreeTwoAndNoneWithBothChannelSettings) {
    // Checks and enabled states are separate results: a button can be disabled and still hold the
    // check mark, as the rows without a version show.
    struct Case {
        int version;
        bool standAlone;
        int checked232, checked422;  // before
        int after232, after422;      // after
        const char* enabled232;
        const char* enabled422;
    };
    const Case cases[] = {
        // Version 3: Library goes, Modbus comes.
        {3, true, kLib, kLib, kUser, kUser, "ee-eee", "ee--ee"},
        {3, true, kAscii, kRtu, kAscii, kRtu, "ee-eee", "ee--ee"},
        {3, false, kLib, kDed, kUser, kDed, "ee-eee", "------"},
        // Version 2 (and any other): Modbus goes, its checks move to User Defined.
        {2, true, kRtu, kAscii, kUser, kUser, "eeee--", "eee---"},
        {2, true, kLib, kLib, kLib, kLib, "eeee--", "eee---"},
        {2, false, kOberix, kAscii, kOberix, kUser, "eeee--", "------"},
        {4, true, kRtu, kDed, kUser, kDed, "eeee--", "eee---"},
        // No version: Modbus disabled, but its check marks stay.
        {-1, true, kRtu, kAscii, kRtu, kAscii, "eeee--", "eee---"},
        {-1, false, kAscii, kLib, kAscii, kLib, "eeee--", "------"},
    };
    for (const Case& c : cases) {
        ModeButtons b;
        b.rs232Checked = c.checked232;
        b.rs422Checked = c.checked422;
        b.standAlone = c.standAlone;
        // Checks move even on a side that is disabled as a whole. With version 2 and Interlock, an
        // RS-422 check on Modbus ASCII still goes to User Defined, although the buttons there read
        // "------".
        ApplyVersionRule(b, c.version);
        const std::string where = "v" + std::to_string(c.version) +
                                  (c.standAlone ? " stand-alone " : " interlock ") +
                                  std::to_string(c.checked232) + "/" + std::to_string(c.checked422);
        EXPECT_EQ(b.rs232Checked, c.after232) << where;
        EXPECT_EQ(b.rs422Checked, c.after422) << where;
        EXPECT_EQ(Enabled(b.rs232Enabled), c.enabled232) << where;
        EXPECT_EQ(Enabled(b.rs422Enabled), c.enabled422) << where;
        EXPECT_TRUE(b.rs422GroupEnabled) << where;  // not the version rule's
        // The rule reads the channel setting to decide on the RS-422 buttons but must not change
        // it.
        EXPECT_EQ(b.standAlone, c.standAlone) << where;
    }
}

TEST(VersionRule, InterlockKeepsRs422DisabledAcrossNewSlots) {
    ModeButtons b;
    int queries = 0;
    // The callback counts its calls and then returns version 3 through the comma operator. A count
    // of zero therefore shows that no version was requested.
    ShowRecord(b, {0, kDed, kDed, kChannelInterlock}, [&] { return ++queries, 3; });
    EXPECT_EQ(queries, 0);  // Interlock asks the module nothing
    EXPECT_FALSE(b.rs422GroupEnabled);
    // The record asked for Dedicated, so finding User Defined here means that the check was left
    // alone.
    EXPECT_EQ(b.rs422Checked, kUser);  // the setting 0 keeps the RS-422 check
    // A new slot of either version: the version rule, RS-422 stays disabled.
    for (int version : {3, 2, -1}) {
        ApplyVersionRule(b, version);
        EXPECT_EQ(Enabled(b.rs422Enabled), "------") << version;
    }
    // Back to Stand Alone: one request, the buttons of the version.
    b.standAlone = true;
    // The channel rule has to ask for the version itself, because the Stand Alone buttons depend
    // on it: version 3 brings back "ee--ee".
    ApplyChannelRule(b, [&] { return ++queries, 3; });
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(Enabled(b.rs422Enabled), "ee--ee");
}

// A code with no button on its side leaves the check as it was. Each side is decided alone, so a
// record with Oberix twice moves the RS-232C check and keeps Dedicated on RS-422.
TEST(ShowRecord, ChecksAndCodesWithoutAButton) {
    struct Case {
        OperationModeRecord record;
        int after232, after422;
        bool standAlone;
    };
    // Start: RS-232C Dedicated, RS-422 Dedicated; version -1 keeps every check.
    const Case cases[] = {
        {{0, kDed, kUser, 1}, kDed, kUser, true},
        {{0, kOberix, kOberix, 1}, kOberix, kDed, true},  // no Oberix on RS-422
        {{0, 6, 9, 1}, kDed, kDed, true},                 // outside the table
        {{0, kAscii, kRtu, 0}, kAscii, kDed, false},      // Interlock keeps RS-422
        {{0, kUser, kUser, 7}, kUser, kDed, false},       // any setting but 1 is Interlock
    };
    for (const Case& c : cases) {
        ModeButtons b;
        // Both sides start on Dedicated, which lets a kept check be told from one that was set to
        // User Defined.
        b.rs232Checked = kDed;
        b.rs422Checked = kDed;
        ShowRecord(b, c.record, [] { return -1; });
        EXPECT_EQ(b.rs232Checked, c.after232);
        EXPECT_EQ(b.rs422Checked, c.after422);
        EXPECT_EQ(b.standAlone, c.standAlone);
    }
}

TEST(ShowRecord, ReadOfAVersionThreeModuleWithSwitchNine) {
    ModeButtons b;
    const uint8_t bytes[4] = {1, 0, 1, 9};
    // Takes the reply through the whole chain. Switch 9 leaves the modes as the reply gives them,
    // so bytes 1, 0, 1 have to arrive as Dedicated, User Defined and Stand Alone.
    ShowRecord(b, RecordFromReply(0, *DecodeModeReply(bytes, 4)), [] { return 3; });
    EXPECT_EQ(b.rs232Checked, kDed);
    EXPECT_EQ(b.rs422Checked, kUser);
    EXPECT_TRUE(b.standAlone);
    // Reading the buttons back gives the same record, so showing it lost nothing. The false
    // argument yields location 0, and true yields 1.
    EXPECT_EQ(RecordFromButtons(b, false), (OperationModeRecord{0, kDed, kUser, 1}));
}

TEST(RecordFromButtons, WriteSendsWhatTheButtonsShow) {
    ModeButtons b;
    // No version offers both Library and Modbus RTU, yet both are sent: the record copies the
    // check marks and applies no version rule.
    b.rs232Checked = kLib;
    b.rs422Checked = kRtu;
    const ModuleCommandBlock block = WriteOperationModeBlock(RecordFromButtons(b, true));
    ASSERT_EQ(block.Size(), 38);
    // The fields sit at the end of the block, behind 32 other bytes. After 0xF1 come location 1,
    // Library as 2, Modbus RTU as 4 and the setting 1 for Stand Alone.
    EXPECT_EQ(std::vector<uint8_t>(block.Data() + 32, block.Data() + 38),
              (std::vector<uint8_t>{0xF1, 0x01, 0x02, 0x04, 0x01, 0x00}));
    b.standAlone = false;
    EXPECT_EQ(RecordFromButtons(b, false).channelSetting, kChannelInterlock);
}

// The answers match the enabled buttons that the version rule gives under Stand Alone, so the two
// have to change together.
TEST(ModeOffered, ByVersionAndSide) {
    struct Case {
        int version;
        const char* rs232;  // codes 0..5: 'y' offered
        const char* rs422;
    };
    const Case cases[] = {
        {3, "yy-yyy", "yy--yy"}, {2, "yyyy--", "yyy---"}, {-1, "yyyy--", "yyy---"}};
    for (const Case& c : cases) {
        for (int code = 0; code < kChannelModeCount; ++code) {
            // The second argument picks the side: false is RS-232C, true is RS-422.
            EXPECT_EQ(ModeOffered(c.version, false, code), c.rs232[code] == 'y')
                << c.version << " RS-232C " << code;
            EXPECT_EQ(ModeOffered(c.version, true, code), c.rs422[code] == 'y')
                << c.version << " RS-422 " << code;
        }
    }
    EXPECT_FALSE(ModeOffered(3, false, 6));
}

TEST(ChannelModes, TextsButtonsAndWords) {
    struct Case {
        const char* word;
        int code;
        const char* text;
        int rs232Button, rs422Button;
    };
    // A button number of 0 means that the side has no such button. RS-422 has none for Oberix, so
    // its numbers close up: the distance between the sides is 6 up to Library but 5 from Modbus
    // RTU on. Look the number up; don't calculate it.
    const Case cases[] = {
        {"user", 0, "User Defined Mode", 845, 851},
        {"dedicated", 1, "Dedicated Mode", 846, 852},
        {"library", 2, "Library Mode", 847, 853},
        {"oberix", 3, "Oberix Mode", 848, 0},
        {"modbus-rtu", 4, "Modebus RTU Mode", 849, 854},
        {"modbus-ascii", 5, "Modebus ASCII Mode", 850, 855},
    };
    for (const Case& c : cases) {
        const auto code = ChannelModeFromWord(c.word);
        ASSERT_TRUE(code) << c.word;
        EXPECT_EQ(static_cast<int>(*code), c.code);
        const ChannelModeInfo* info = FindChannelMode(c.code);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->text, c.text);
        EXPECT_EQ(info->rs232Button, c.rs232Button);
        EXPECT_EQ(info->rs422Button, c.rs422Button);
    }
    // A word has to match as a whole; the common start of the two Modbus words is not enough.
    EXPECT_FALSE(ChannelModeFromWord("modbus"));
    EXPECT_EQ(FindChannelMode(6), nullptr);
    EXPECT_EQ(FindChannelMode(-1), nullptr);
}

}  // namespace
}  // namespace velk::test
