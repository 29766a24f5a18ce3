/*
 * Converts between module replies, operation mode records and button states, and decides which
 * modes can be chosen. After a read, DecodeModeReply yields the bytes, RecordFromReply lets a
 * fixed switch position override them, and ShowRecord sets the buttons and finishes with the
 * channel and version rules. For a write, RecordFromButtons collects the checks and
 * WriteOperationModeBlock packs them. Nothing is stored between calls: the tables are constant and
 * the button state belongs to the caller.
 */
#include "online/change_mode.h"

#include <cstdio>

namespace velk {

namespace {

// Entries must stay in the order of the enum values, because FindChannelMode uses the code as
// index. A button id of 0 means that side has no button.
constexpr std::array<ChannelModeInfo, kChannelModeCount> kModes{{
    {ChannelMode::UserDefined, "User Defined Mode", "user", 845, 851},
    {ChannelMode::Dedicated, "Dedicated Mode", "dedicated", 846, 852},
    {ChannelMode::Library, "Library Mode", "library", 847, 853},
    {ChannelMode::Oberix, "Oberix Mode", "oberix", 848, 0},
    {ChannelMode::ModbusRtu, "Modebus RTU Mode", "modbus-rtu", 849, 854},
    {ChannelMode::ModbusAscii, "Modebus ASCII Mode", "modbus-ascii", 850, 855},
}};

constexpr int kUser = static_cast<int>(ChannelMode::UserDefined);
constexpr int kDedicated = static_cast<int>(ChannelMode::Dedicated);
constexpr int kLibrary = static_cast<int>(ChannelMode::Library);
constexpr int kRtu = static_cast<int>(ChannelMode::ModbusRtu);
constexpr int kAscii = static_cast<int>(ChannelMode::ModbusAscii);

// Switch positions 0..7: RS-232C mode, RS-422 mode, channel setting.
constexpr uint8_t kSwitchTable[kModeSwitchFixedCount][3] = {
    {0, 0, kChannelInterlock},  {1, 1, kChannelInterlock},  {0, 0, kChannelStandAlone},
    {1, 1, kChannelStandAlone}, {0, 1, kChannelStandAlone}, {1, 0, kChannelStandAlone},
    {3, 0, kChannelStandAlone}, {3, 1, kChannelStandAlone},
};

bool IsModbus(int code) {
    return code == kRtu || code == kAscii;
}

void SetModbus(ModeButtons& b, bool enabled) {
    b.rs232Enabled[kRtu] = b.rs232Enabled[kAscii] = enabled;
    b.rs422Enabled[kRtu] = b.rs422Enabled[kAscii] = enabled;
}

void DisableRs422Buttons(ModeButtons& b) {
    for (int code = 0; code < kChannelModeCount; ++code)
        b.rs422Enabled[static_cast<size_t>(code)] = false;
}

}  // namespace

const std::array<ChannelModeInfo, kChannelModeCount>& ChannelModes() {
    return kModes;
}

const ChannelModeInfo* FindChannelMode(int code) {
    return code >= 0 && code < kChannelModeCount ? &kModes[static_cast<size_t>(code)] : nullptr;
}

// The match is exact, case included: "modbus-rtu" is found, "Modbus-RTU" is not.
std::optional<ChannelMode> ChannelModeFromWord(std::string_view word) {
    for (const auto& m : kModes)
        if (word == m.word)
            return m.code;
    return std::nullopt;
}

// Code 3 is true for RS-232C and false for RS-422, where its button id is 0; code 6 is false on
// both sides.
bool HasModeButton(bool rs422Side, int code) {
    const ChannelModeInfo* m = FindChannelMode(code);
    return m && (rs422Side ? m->rs422Button != 0 : m->rs232Button != 0);
}

const char* ChannelSettingText(uint8_t setting) {
    return setting == kChannelStandAlone ? "Stand Alone" : "Interlock";
}

ModuleCommandBlock WriteOperationModeBlock(const OperationModeRecord& r) {
    return ModuleCommandBlock::WriteOperationMode(r.location, r.rs232Mode, r.rs422Mode,
                                                  r.channelSetting);
}

ModuleCommandBlock ReadOperationModeBlock(uint8_t location) {
    return ModuleCommandBlock::ReadOperationMode(location);
}

std::optional<ModeReply> DecodeModeReply(const uint8_t* data, int32_t stored) {
    if (data == nullptr || stored < kModeReplySize)
        return std::nullopt;
    return ModeReply{data[0], data[1], data[2], data[3]};
}

std::optional<OperationModeRecord> ModeSwitchModes(int position) {
    if (position < 0 || position >= kModeSwitchFixedCount)
        return std::nullopt;
    // Position 4 gives RS-232C mode 0, RS-422 mode 1 and Stand Alone.
    const uint8_t* row = kSwitchTable[position];
    return OperationModeRecord{0, row[0], row[1], row[2]};
}

OperationModeRecord RecordFromReply(uint8_t location, const ModeReply& reply) {
    OperationModeRecord record{location, reply.rs232Mode, reply.rs422Mode, reply.channelSetting};
    // The location is not copied, since the fixed record leaves it at 0. With switch 6 the result
    // is modes 3 and 0 with Stand Alone, whatever the reply said; with switch 9 the reply's own
    // bytes stand.
    if (const auto fixed = ModeSwitchModes(reply.modeSwitch)) {
        record.rs232Mode = fixed->rs232Mode;
        record.rs422Mode = fixed->rs422Mode;
        record.channelSetting = fixed->channelSetting;
    }
    return record;
}

// Position 8 and anything outside 0 to 9 give an empty text.
std::string ModeSwitchStatusText(int position) {
    char text[64];
    if (position == kModeSwitchOnline) {
        std::snprintf(text, sizeof text, "Mode switch is No.%d on-line mode.", position);
        return text;
    }
    if (position >= 0 && position < kModeSwitchFixedCount) {
        std::snprintf(text, sizeof text, "Mode switch is No.%d off-line mode.", position);
        return text;
    }
    return {};
}

void ApplyVersionRule(ModeButtons& b, int version) {
    const bool interlock = !b.standAlone;  // read before anything changes
    if (version == 3) {
        // A check on a mode about to be disabled moves to User Defined first.
        if (b.rs232Checked == kLibrary)
            b.rs232Checked = kUser;
        if (b.rs422Checked == kLibrary)
            b.rs422Checked = kUser;
        b.rs232Enabled[kLibrary] = b.rs422Enabled[kLibrary] = false;
        SetModbus(b, true);
    } else {
        // An unknown version is no reason to change a choice: Modbus RTU checked stays 4 with -1,
        // but becomes 0 with version 2.
        if (version != -1) {
            if (IsModbus(b.rs232Checked))
                b.rs232Checked = kUser;
            if (IsModbus(b.rs422Checked))
                b.rs422Checked = kUser;
        }
        b.rs232Enabled[kLibrary] = b.rs422Enabled[kLibrary] = true;
        SetModbus(b, false);
    }
    b.rs422Enabled[kUser] = b.rs422Enabled[kDedicated] = true;
    // Must come last, because the lines above enable RS-422 buttons whatever the channel setting
    // is.
    if (interlock)
        DisableRs422Buttons(b);
}

void ApplyChannelRule(ModeButtons& b, const std::function<int()>& queryVersion) {
    if (b.standAlone) {
        // An empty queryVersion counts as an unknown version, -1.
        ApplyVersionRule(b, queryVersion ? queryVersion() : -1);
        return;
    }
    b.rs422GroupEnabled = false;
    DisableRs422Buttons(b);
}

void ShowRecord(ModeButtons& b, const OperationModeRecord& record,
                const std::function<int()>& queryVersion) {
    // A code without a button leaves the earlier check in place.
    if (HasModeButton(false, record.rs232Mode))
        b.rs232Checked = record.rs232Mode;
    if (record.channelSetting == kChannelStandAlone && HasModeButton(true, record.rs422Mode))
        b.rs422Checked = record.rs422Mode;
    // Has to be set before the channel rule, which branches on it. The checks are also set first
    // so the rule can move them: RS-232C mode 2 with Stand Alone on a version 3 module ends as 0.
    b.standAlone = record.channelSetting == kChannelStandAlone;
    ApplyChannelRule(b, queryVersion);
}

// The RS-422 check is sent with Interlock too, although its buttons are disabled then.
OperationModeRecord RecordFromButtons(const ModeButtons& b, bool remote) {
    return {remote ? kLocationRemote : kLocationLocal, static_cast<uint8_t>(b.rs232Checked),
            static_cast<uint8_t>(b.rs422Checked),
            b.standAlone ? kChannelStandAlone : kChannelInterlock};
}

bool ModeOffered(int version, bool rs422Side, int code) {
    // Also bounds code before it is used as an index below.
    if (!HasModeButton(rs422Side, code))
        return false;
    // Fresh buttons start with Stand Alone, so Interlock cannot hide the RS-422 answer. Version 3
    // gives true for Modbus RTU and false for Library; -1 gives the reverse.
    ModeButtons b;
    ApplyVersionRule(b, version);
    const auto& enabled = rs422Side ? b.rs422Enabled : b.rs232Enabled;
    return enabled[static_cast<size_t>(code)];
}

}  // namespace velk
