#pragma once

// The rules of Online Change Mode as pure functions: the channel modes and
// their buttons, the operation mode record and its command blocks, the read
// reply, the mode switch table and status line, and the version and channel
// rules over the dialog's radio buttons (ModeButtons). The dialog and
// velk-frame only move these states into controls and onto the link.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "online/module_command.h"
#include "res/control_ids.h"

namespace velk {

enum class ChannelMode : uint8_t {
    UserDefined = 0,
    Dedicated = 1,
    Library = 2,
    Oberix = 3,  // RS-232C side only
    ModbusRtu = 4,
    ModbusAscii = 5,
};
inline constexpr int kChannelModeCount = 6;

struct ChannelModeInfo {
    ChannelMode code;
    const char* text;  // "User Defined Mode"
    const char* word;  // velk-frame's name: "user", "modbus-rtu"...
    int rs232Button;   // 845..850
    int rs422Button;   // 851..855; 0: the RS-422 side has none
};

// Indexed by code.
const std::array<ChannelModeInfo, kChannelModeCount>& ChannelModes();
// nullptr for a code outside 0..5.
const ChannelModeInfo* FindChannelMode(int code);
std::optional<ChannelMode> ChannelModeFromWord(std::string_view word);
// Codes with a button on that side: 0..5 for RS-232C; 0, 1, 2, 4, 5 for RS-422.
bool HasModeButton(bool rs422Side, int code);

// The dialog's other controls: set_mode_id in res/control_ids.h.

inline constexpr uint8_t kLocationLocal = 0;
inline constexpr uint8_t kLocationRemote = 1;
inline constexpr uint8_t kChannelInterlock = 0;
inline constexpr uint8_t kChannelStandAlone = 1;
inline constexpr const char* kLocationTexts[] = {"Local", "Remote"};
const char* ChannelSettingText(uint8_t setting);  // "Stand Alone" for 1, else "Interlock"

// Location, RS-232C mode, RS-422 mode, channel setting; the dialog starts
// from 0, 0, 0, 1.
struct OperationModeRecord {
    uint8_t location = kLocationLocal;
    uint8_t rs232Mode = 0;
    uint8_t rs422Mode = 0;
    uint8_t channelSetting = kChannelStandAlone;
    bool operator==(const OperationModeRecord&) const = default;
};

ModuleCommandBlock WriteOperationModeBlock(const OperationModeRecord& record);
ModuleCommandBlock ReadOperationModeBlock(uint8_t location);

// The read's answer from area 22: RS-232C mode, RS-422 mode, channel
// setting, mode switch position.
inline constexpr int32_t kModeReplySize = 4;
struct ModeReply {
    uint8_t rs232Mode = 0;
    uint8_t rs422Mode = 0;
    uint8_t channelSetting = 0;
    uint8_t modeSwitch = 0;
};
// nullopt when fewer than 4 bytes arrived: a short reply is no answer, not
// zeros (which would read as switch 0, both channels user-defined).
std::optional<ModeReply> DecodeModeReply(const uint8_t* data, int32_t stored);

inline constexpr int kModeSwitchOnline = 9;
inline constexpr int kModeSwitchFixedCount = 8;  // positions 0..7 fix the modes

// The modes positions 0..7 fix (location left at 0); nullopt for any other.
std::optional<OperationModeRecord> ModeSwitchModes(int position);
// location and the reply's bytes, with the switch table applied.
OperationModeRecord RecordFromReply(uint8_t location, const ModeReply& reply);
// "Mode switch is No.9 on-line mode." / "... No.%d off-line mode." / "".
std::string ModeSwitchStatusText(int position);

// The check marks and enabled states of the dialog's mode buttons, by code.
// rs422Enabled[3] is always false (no Oberix button on that side).
struct ModeButtons {
    int rs232Checked = 0;
    int rs422Checked = 0;
    bool standAlone = true;  // "Stand Alone" checked, else "Interlock"
    std::array<bool, kChannelModeCount> rs232Enabled{true, true, true, true, true, true};
    std::array<bool, kChannelModeCount> rs422Enabled{true, true, true, false, true, true};
    bool rs422GroupEnabled = true;
    bool operator==(const ModeButtons&) const = default;
};

// The version rule for v = QueryModuleVersion (-1 when none was read):
// 3 offers Modbus and not Library, -1 Library and not Modbus (check marks
// kept), any other Library and not Modbus (a Modbus check moves to User
// Defined). With Interlock the RS-422 buttons end disabled. The group box
// is left as it is.
void ApplyVersionRule(ModeButtons& buttons, int version);

// Stand Alone: the version rule, asking queryVersion (one request to the
// module); Interlock: the RS-422 group box and its buttons disabled, no request.
void ApplyChannelRule(ModeButtons& buttons, const std::function<int()>& queryVersion);

// Shows a record: the RS-232C check (codes 0..5), the RS-422 check (codes
// with a button, and only with the setting Stand Alone), the channel
// buttons, then the channel rule. The location is not part of the buttons.
void ShowRecord(ModeButtons& buttons, const OperationModeRecord& record,
                const std::function<int()>& queryVersion);

// What Write sends: location from the list, the checked codes, the setting.
OperationModeRecord RecordFromButtons(const ModeButtons& buttons, bool remote);

// Whether a module of that version offers the mode on that side (the
// buttons the version rule leaves enabled with Stand Alone).
bool ModeOffered(int version, bool rs422Side, int code);

namespace set_mode_text {
inline constexpr const char* kCaption = "Online Change Mode";
inline constexpr const char* kWriteQuestion = "Change Operation mode?";
inline constexpr const char* kWriteQuestionCaption = "Write Operation mode";
inline constexpr const char* kWriteEnded = "Transmiting operation mode ended.";
inline constexpr const char* kReadEnded = "Receiving operation mode ended.";
inline constexpr const char* kCompleteCaption = "Communication Complete";
}  // namespace set_mode_text

}  // namespace velk
