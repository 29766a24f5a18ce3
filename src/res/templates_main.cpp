// Templates of the main window, the about box and the monitor's slot/channel
// choice.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;

// The eight segment labels use consecutive ids from kFirstSegment: segment s has kFirstSegment + s
// - 1, so SG5, the top of the right column, is kFirstSegment + 4. Those eight ids must stay free
// of other controls. The labels of the frame information start with only their prefix and have no
// separate control for the value. kNumber restricts the time fields to digits, but the ranges
// stand only in the label text, so this table does not enforce them. At the upper ends, 50 * 100
// ms is 5 s and 255 * 10 ms is 2.55 s.
constexpr ControlTemplate kFrEditorControls[] = {
    {kNoId, K::Frame, "", 1, 0, 308, 315},

    {610, K::GroupBox, "Channel", 6, 2, 300, 27},
    {panel_id::kRs232Side, K::RadioButton, "RS232 side", 68, 11, 60, 13, kGroup},
    {panel_id::kRs422Side, K::RadioButton, "RS422 side", 174, 11, 50, 13},

    {603, K::GroupBox, "Basic Paramters", 6, 37, 300, 71},
    {601, K::Label, "Station:", 12, 51, 25, 8},
    {panel_id::kStation, K::DropList, "", 43, 49, 32, 156, kGroup | kVScroll},
    {602, K::Label, "Type:", 91, 51, 20, 8},
    {panel_id::kType, K::DropList, "", 117, 49, 54, 41, kGroup},
    {panel_id::kInitCommandLabel, K::Label, "Init Command:", 178, 51, 48, 8},
    {panel_id::kInitCommand, K::Edit, "", 232, 49, 71, 13, kGroup | kAutoHScroll},
    {604, K::Label, "Baudrate:", 12, 73, 36, 9},
    {panel_id::kBaudrate, K::DropList, "", 51, 69, 45, 115, kGroup | kVScroll},
    {605, K::Label, "Data Bit:", 112, 73, 28, 8},
    {panel_id::kDataBit, K::DropList, "", 147, 69, 34, 42, kGroup},
    {606, K::Label, "Parity:", 13, 91, 32, 9},
    {panel_id::kParity, K::DropList, "", 51, 89, 45, 53, kGroup},
    {613, K::Label, "Stop Bit:", 112, 91, 28, 8},
    {panel_id::kStopBit, K::DropList, "", 147, 89, 34, 39, kGroup},
    {175, K::GroupBox, "Monitor Entry", 225, 66, 76, 37},
    {panel_id::kMonitor4x32, K::RadioButton, " 4x32", 238, 77, 34, 11, kGroup},
    {panel_id::kMonitor16x20, K::RadioButton, "16x20", 238, 87, 34, 13},

    {607, K::GroupBox, "Time Setting", 6, 116, 300, 62},
    {614, K::Label, "Response Waiting Time:", 20, 130, 84, 8},
    {615, K::Label, "(0-50)*(100ms)", 20, 143, 84, 8},
    {panel_id::kResponseWait, K::Edit, "", 29, 158, 65, 13, kGroup | kNumber | kAutoHScroll,
     "Response Waiting Time"},
    {616, K::Label, "Delay Time:", 118, 130, 80, 8},
    {617, K::Label, "(0-255)*(10ms)", 118, 143, 80, 8},
    {panel_id::kDelayTime, K::Edit, "", 118, 158, 65, 13, kGroup | kNumber | kAutoHScroll,
     "Delay Time"},
    {618, K::Label, "Waiting Time between Chars:", 206, 130, 96, 8},
    {619, K::Label, "(0-255)*(10ms)", 206, 142, 96, 8},
    {panel_id::kCharWait, K::Edit, "", 206, 158, 65, 13, kGroup | kNumber | kAutoHScroll,
     "Waiting Time between Chars"},

    {608, K::Label, "Frame List", 21, 186, 52, 9},
    {panel_id::kFrameList, K::ListBox, "", 6, 199, 81, 93, kGroup | kNotify | kVScroll},
    {609, K::GroupBox, "Frame Information", 95, 187, 210, 102},
    {panel_id::kTxRx, K::Label, "Tx/Rx:", 98, 203, 88, 9},
    {panel_id::kHeader, K::Label, "Header: ", 198, 201, 96, 9},
    {panel_id::kFirstSegment, K::Label, "SG1:", 99, 217, 88, 9},
    {panel_id::kFirstSegment + 1, K::Label, "SG2:", 99, 231, 88, 9},
    {panel_id::kFirstSegment + 2, K::Label, "SG3:", 99, 245, 88, 9},
    {panel_id::kFirstSegment + 3, K::Label, "SG4:", 99, 260, 88, 9},
    {panel_id::kFirstSegment + 4, K::Label, "SG5:", 198, 217, 96, 9},
    {panel_id::kFirstSegment + 5, K::Label, "SG6:", 198, 231, 96, 9},
    {panel_id::kFirstSegment + 6, K::Label, "SG7:", 198, 245, 96, 9},
    {panel_id::kFirstSegment + 7, K::Label, "SG8:", 198, 260, 96, 9},
    {panel_id::kTailer, K::Label, "Tailer:", 99, 274, 91, 9},
    {panel_id::kBcc, K::Label, "BCC: ", 198, 274, 104, 9},

    {panel_id::kStatusLine, K::Label, "", 8, 294, 296, 16, kRight},
};

// The texts are fixed here and have no ids of their own, so a new version text means an edit of
// this table. The single button has id 1; there is no Cancel.
constexpr ControlTemplate kAboutBoxControls[] = {
    {kNoId, K::Icon, "", 11, 14, 20, 20},
    {kNoId, K::Label, "Velk Frame Editor", 42, 12, 92, 8},
    {kNoId, K::Label, "V3.2", 42, 25, 92, 8},
    {kNoId, K::Label, "2012.06.26", 42, 38, 92, 8},
    {1, K::DefPushButton, "OK", 47, 60, 50, 14, kGroup},
};

// The kGroup on RS-232C starts the channel pair and the one on OK ends it. The two buttons stand
// to the right of the box, at x 120, rather than in a row below as in the larger dialogs.
constexpr ControlTemplate kMonitorGateControls[] = {
    {kNoId, K::Label, "Slot No:", 10, 12, 32, 8},
    {monitor_gate_id::kSlotList, K::DropList, "", 46, 10, 58, 120, kGroup | kVScroll},
    {kNoId, K::GroupBox, "Channel", 7, 30, 104, 30},
    {monitor_gate_id::kRs232c, K::RadioButton, "RS-232C", 14, 42, 44, 10, kGroup},
    {monitor_gate_id::kRs422, K::RadioButton, "RS-422", 62, 42, 44, 10},
    {1, K::DefPushButton, "OK", 120, 10, 50, 14, kGroup},
    {2, K::PushButton, "Cancel", 120, 28, 50, 14},
};

}  // namespace

// This window has a minimize box and no modal frame, unlike the two dialogs below. The status line
// ends at 294 + 16 = 310 of 316, so there is no room left for another row without raising the
// height and the outer frame with it.
const DialogTemplate kFrEditorTemplate = {
    "FrEditor",        "Frame Editor", 311, 316, 8, "MS Shell Dlg", kSysMenu | kMinimizeBox,
    kFrEditorControls,
};

// The title is the same as that of the main window, so only the name tells the two templates
// apart.
const DialogTemplate kAboutBoxTemplate = {
    "AboutBox",        "Frame Editor", 144, 83, 8, "MS Shell Dlg", kModalFrame | kSysMenu,
    kAboutBoxControls,
};

// The width covers the channel box, which ends at 7 + 104 = 111, and the button column from 120 to
// 170.
const DialogTemplate kMonitorGateTemplate = {
    "MONITORGATE",          "Slot No/Channel Setting", 178, 68, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kMonitorGateControls,
};

}  // namespace velk::res
