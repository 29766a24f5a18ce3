// Templates of the OS download, its flash-write wait, the library write, the
// system information and the online change of the operating modes.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;

// The drop list is 120 units high in a dialog of 62. As in Windows dialog templates, that height
// counts the opened list, not just the closed field.
constexpr ControlTemplate kOsDownloadControls[] = {
    {kNoId, K::Label, "Slot No:", 8, 10, 30, 8},
    {osdown_id::kSlotList, K::DropList, "", 40, 8, 70, 120, kGroup | kVScroll},
    {osdown_id::kDownload, K::DefPushButton, "Download", 8, 38, 48, 14, kGroup},
    {osdown_id::kClose, K::PushButton, "Close", 62, 38, 48, 14},
};

// There is no button here, so this table offers the user nothing to confirm or cancel while the
// write runs.
constexpr ControlTemplate kFlashWaitControls[] = {
    {kNoId, K::Label, "Please wait a moment. Writing on flash memory.", 14, 12, 200, 10},
    {osdown_id::kWaitProgress, K::ProgressBar, "", 14, 34, 200, 14},
};

// Ids 1 and 2 are the usual Windows ids of OK and Cancel, here under the captions Write and Close.
// The slot list and the description use the same flash_id values as the system information dialog;
// ids need to be unique only within one dialog. The file label is 20 units high to leave room for
// a second line of text.
constexpr ControlTemplate kWriteLibControls[] = {
    {kNoId, K::GroupBox, "Library", 7, 6, 180, 62},
    {kNoId, K::Label, "File:", 14, 20, 22, 8},
    {flash_id::kFile, K::Label, "", 40, 20, 140, 20},
    {kNoId, K::Label, "Desc:", 14, 44, 22, 8},
    {flash_id::kDescription, K::Label, "", 40, 44, 140, 18},
    {kNoId, K::Label, "Slot No:", 14, 80, 30, 8},
    {flash_id::kSlotList, K::DropList, "", 48, 78, 70, 120, kGroup | kVScroll},
    {1, K::DefPushButton, "Write", 40, 100, 50, 14, kGroup},
    {2, K::PushButton, "Close", 104, 100, 50, 14},
};

// Library and OS form one radio group without a box around them; the kGroup on Library starts it
// and keeps it apart from the slot list.
constexpr ControlTemplate kSysInfoControls[] = {
    {kNoId, K::Label, "Slot No:", 10, 12, 30, 8},
    {flash_id::kSlotList, K::DropList, "", 44, 10, 70, 120, kGroup | kVScroll},
    {flash_id::kLibrary, K::RadioButton, "Library", 124, 8, 50, 10, kGroup},
    {flash_id::kOs, K::RadioButton, "OS", 124, 20, 50, 10},
    {kNoId, K::GroupBox, "", 7, 34, 177, 48},
    {kNoId, K::Label, "Description:", 14, 44, 50, 8},
    {flash_id::kDescription, K::Label, "", 14, 56, 164, 20},
    {1, K::DefPushButton, "Read", 40, 90, 50, 14, kGroup},
    {2, K::PushButton, "Close", 100, 90, 50, 14},
};

// Three radio groups depend on the order of this table: the channel pair, 845 to 850 and 851 to
// 855. Without kGroup on 851 the eleven mode buttons would exclude one another across both
// columns. The columns do not match by position, since RS-422 has no Oberix entry: Modebus RTU is
// the fifth button on the left (849) but the fourth on the right (854). A mode therefore cannot be
// found by adding one fixed offset to either first id.
constexpr ControlTemplate kSetModeControls[] = {
    {kNoId, K::Label, "Slot No:", 10, 10, 30, 8},
    {set_mode_id::kSlotList, K::DropList, "", 44, 8, 60, 120, kGroup | kVScroll},
    {kNoId, K::Label, "Location:", 110, 10, 32, 8},
    {set_mode_id::kLocationList, K::DropList, "", 144, 8, 50, 40, kGroup | kVScroll},
    {set_mode_id::kChannelGroup, K::GroupBox, "Channel", 7, 26, 188, 26},
    {set_mode_id::kStandAlone, K::RadioButton, "Stand Alone", 16, 37, 70, 10, kGroup},
    {set_mode_id::kInterlock, K::RadioButton, "Interlock", 100, 37, 70, 10},
    {set_mode_id::kRs232Group, K::GroupBox, "RS-232C", 7, 56, 92, 92},
    {845, K::RadioButton, "User Defined Mode", 12, 68, 84, 10, kGroup},
    {846, K::RadioButton, "Dedicated Mode", 12, 81, 84, 10},
    {847, K::RadioButton, "Library Mode", 12, 94, 84, 10},
    {848, K::RadioButton, "Oberix Mode", 12, 107, 84, 10},
    {849, K::RadioButton, "Modebus RTU Mode", 12, 120, 84, 10},
    {850, K::RadioButton, "Modebus ASCII Mode", 12, 133, 84, 10},
    {set_mode_id::kRs422Group, K::GroupBox, "RS-422", 103, 56, 92, 92},
    {851, K::RadioButton, "User Defined Mode", 108, 68, 84, 10, kGroup},
    {852, K::RadioButton, "Dedicated Mode", 108, 81, 84, 10},
    {853, K::RadioButton, "Library Mode", 108, 94, 84, 10},
    {854, K::RadioButton, "Modebus RTU Mode", 108, 107, 84, 10},
    {855, K::RadioButton, "Modebus ASCII Mode", 108, 120, 84, 10},
    {set_mode_id::kStatusFrame, K::GroupBox, "", 7, 152, 188, 26},
    {set_mode_id::kStatusLine, K::Label, "", 14, 163, 174, 10},
    {set_mode_id::kWrite, K::DefPushButton, "Write", 14, 190, 50, 14, kGroup},
    {set_mode_id::kRead, K::PushButton, "Read", 76, 190, 50, 14},
    {2, K::PushButton, "Close", 138, 190, 50, 14},
};

}  // namespace

const DialogTemplate kOsDownloadTemplate = {
    "COMOSDOWN",         "OS Download", 119, 62, 8, "MS Shell Dlg", kModalFrame | kSysMenu,
    kOsDownloadControls,
};

// The name is text although it consists of digits, so it is compared as a string and not as a
// number.
const DialogTemplate kFlashWaitTemplate = {
    "908",
    "Write on flash memory",
    229,
    73,
    8,
    "MS Shell Dlg",
    kModalFrame | kSysMenu,
    kFlashWaitControls,
};

const DialogTemplate kWriteLibTemplate = {
    "DLGWRITELIB",          "Write Library",   194, 122, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kWriteLibControls,
};

const DialogTemplate kSysInfoTemplate = {
    "DLGSYSINFO",           "System Information", 191, 111, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kSysInfoControls,
};

// The group boxes end at 7 + 188 = 195 of 202 and the button row at 190 + 14 = 204 of 215. Another
// mode in the RS-232C column needs a taller box, and everything below it moved down.
const DialogTemplate kSetModeTemplate = {
    "DLGSETMODE",           "Online Change Mode", 202, 215, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kSetModeControls,
};

}  // namespace velk::res
