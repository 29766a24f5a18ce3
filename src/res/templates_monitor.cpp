// Template 430: the frame monitor.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;
using namespace monitor_id;

// The hidden Base No pair lies on the same spot as the Channel label and list, so showing it means
// moving one of the two. Hex and ASCII form a radio group that ends at Pause, which has its own
// kGroup and stays independent of them. Start is the default button and uses id 1, Close uses id
// 2; Stop has an id of its own. The ids come unqualified from monitor_id through the using
// directive above, so a name added there can clash with one in this namespace.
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

    {kNoId, K::Label, "Frame Monitor Window:", 7, 42, 90, 8},
    {kRowCount, K::Label, "", 100, 42, 158, 8},
    {kNoId, K::Label, "Show:", 262, 42, 24, 8},
    {kDirectionFilter, K::DropList, "", 290, 39, 108, 48, kGroup | kVScroll},
    {kFrameList, K::ListView, "List1", 7, 52, 391, 150, kGroup, "Frame Monitor Window"},
    {kNoId, K::Label, "Frame Data Details:", 7, 208, 120, 8},
    {kDetails, K::RichEdit, "", 7, 218, 391, 52, kGroup | kMultiline | kReadOnly | kVScroll},

    {kNoId, K::Label, "Find:", 7, 279, 22, 8},
    {kFindText, K::Edit, "", 30, 276, 100, 14, kGroup | kAutoHScroll},
    {kFindNext, K::PushButton, "Find Next", 134, 276, 50, 14, kGroup},
    {kSaveCapture, K::PushButton, "Save Capture...", 214, 276, 62, 14, kGroup},
    {kFileSave, K::PushButton, "File Save", 280, 276, 58, 14},
    {2, K::PushButton, "Close", 340, 276, 58, 14},

    {kReconnect, K::CheckBox, "Reconnect", 7, 298, 50, 10, kGroup},
    {kLineStatus, K::Label, "", 60, 299, 210, 8},
    {kStatistics, K::PushButton, "Statistics...", 280, 296, 58, 14, kGroup},
};

// The statistics of the rows collected, kept up to date while they arrive.
constexpr ControlTemplate kMonitorStatsControls[] = {
    {monitor_stats_id::kSummary, K::Label, "", 7, 7, 386, 8},
    {monitor_stats_id::kTable, K::ListView, "", 7, 18, 386, 110, kGroup, "Statistics by frame"},
    {kNoId, K::Label, "Nearest misses of the unmatched rows:", 7, 133, 200, 8},
    {monitor_stats_id::kMisses, K::ListView, "", 7, 143, 386, 44, kGroup},
    {kNoId, K::Label, "Rows per second:", 7, 192, 100, 8},
    {monitor_stats_id::kPlot, K::Frame, "", 7, 202, 386, 64},
    {2, K::PushButton, "Close", 335, 272, 58, 14, kGroup},
};

}  // namespace

// The frame list, the details and the Show list all end at x 398, which leaves 7 units of the 405.
// The lowest button ends at 296 + 14 = 310 of 314.
const DialogTemplate kFrameMonitorTemplate = {
    "430",
    "Frame Monitor",
    405,
    314,
    8,
    "MS Shell Dlg",
    kModalFrame | kSysMenu,
    kFrameMonitorControls,
};

// The tables and the plot are 386 wide from x 7 and so end at 393 of 400. Close, with id 2, is the
// only button and is not a default button.
const DialogTemplate kMonitorStatsTemplate = {
    "MONSTATS",
    "Statistics",
    400,
    292,
    8,
    "MS Shell Dlg",
    kModalFrame | kSysMenu,
    kMonitorStatsControls,
};

}  // namespace velk::res
