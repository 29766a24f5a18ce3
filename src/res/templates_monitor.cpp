// Template 430: the frame monitor.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;
using namespace monitor_id;

constexpr ControlTemplate kFrameMonitorControls[] = {
    {kNoId, K::GroupBox, "Basic Information", 7, 4, 196, 32},
    {kNoId, K::Label, "Slot No:", 14, 18, 30, 8},
    {kSlotNumber, K::Edit, "", 46, 16, 30, 12, kGroup | kReadOnly | kAutoHScroll},
    {kNoId, K::Label, "Base No:", 84, 18, 30, 8, kHidden},
    {kBaseNumber, K::Edit, "", 116, 16, 30, 12, kHidden | kGroup | kAutoHScroll},
    {kNoId, K::Label, "Channel:", 84, 18, 30, 8},
    {kChannel, K::DropList, "", 118, 16, 74, 48, kGroup | kVScroll},

    {kNoId, K::GroupBox, "Monitor Selection", 209, 4, 120, 32},
    {kHex, K::RadioButton, "Hex", 216, 18, 30, 10, kGroup},
    {kAscii, K::RadioButton, "ASCII", 250, 18, 34, 10},
    {kPause, K::CheckBox, "Pause", 290, 18, 34, 10, kGroup},

    {1, K::DefPushButton, "&Start", 340, 6, 58, 14, kGroup},
    {kStop, K::PushButton, "Sto&p", 340, 23, 58, 14},

    {kNoId, K::Label, "Frame Monitor Window:", 7, 42, 120, 8},
    {kFrameList, K::ListView, "List1", 7, 52, 391, 150, kGroup},
    {kNoId, K::Label, "Frame Data Details:", 7, 208, 120, 8},
    {kDetails, K::RichEdit, "", 7, 218, 391, 52, kGroup | kMultiline | kReadOnly | kVScroll},

    {kFileSave, K::PushButton, "File Save", 280, 276, 58, 14, kGroup},
    {2, K::PushButton, "Close", 340, 276, 58, 14},
};

}  // namespace

const DialogTemplate kFrameMonitorTemplate = {
    "430",         "Frame Monitor", 405, 296, 8, "MS Shell Dlg", kModalFrame | kSysMenu,
    kFrameMonitorControls,
};

}  // namespace velk::res
