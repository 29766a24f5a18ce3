// Templates of the read/write dialog, the run/stop dialog and the loopback
// diagnostic.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;

// Two radio groups, the channel and the option, are kept apart by kGroup on RS 232C and on Basic
// Parameters. The action button has a neutral id, but its caption and the dialog title both say
// Read here, so any other use has to replace both texts.
constexpr ControlTemplate kCommReadControls[] = {
    {kNoId, K::Label, "Slot No:", 12, 14, 30, 8},
    {commread::kSlotList, K::DropList, "", 46, 12, 70, 120, kGroup | kVScroll},
    {commread::kTypeGroup, K::GroupBox, "Type", 10, 34, 106, 34},
    {commread::kRs232, K::RadioButton, "RS 232C", 18, 48, 44, 10, kGroup},
    {commread::kRs422, K::RadioButton, "RS 422", 66, 48, 44, 10},
    {103, K::GroupBox, "Option", 10, 74, 106, 48},
    {commread::kBasicParameters, K::RadioButton, "Basic Parameters", 18, 86, 90, 10, kGroup},
    {commread::kFrames, K::RadioButton, "Frames", 18, 98, 90, 10},
    {commread::kAll, K::RadioButton, "All", 18, 110, 90, 10},
    {commread::kAction, K::PushButton, "Read", 130, 12, 52, 14, kGroup},
    {commread::kClose, K::PushButton, "Close", 130, 32, 52, 14},
};

// The list shows differences and offers no action on them; the only button closes the dialog and
// is its default.
constexpr ControlTemplate kVerifyResultControls[] = {
    {verify_id::kSummary, K::Label, "", 10, 8, 300, 18},
    {verify_id::kDifferences, K::ListBox, "", 10, 30, 300, 130, kVScroll, "Differences"},
    {verify_id::kClose, K::DefPushButton, "OK", 260, 166, 50, 14, kGroup},
};

// The slot list and the type box have the same ids as in the loopback dialog below, while the
// radio buttons and the push buttons have separate ones. Code that handles the shared ids serves
// both dialogs, so a change of either id affects both.
constexpr ControlTemplate kCommChangeControls[] = {
    {kNoId, K::Label, "Station No : ", 10, 12, 44, 8},
    {linkctl::kSlotList, K::DropList, "", 56, 10, 64, 120, kGroup | kVScroll},
    {linkctl::kTypeGroup, K::GroupBox, "Type", 10, 30, 110, 30},
    {linkctl::kRunRs232, K::RadioButton, "RS-232C", 18, 43, 44, 10, kGroup},
    {linkctl::kRunRs422, K::RadioButton, "RS-422", 68, 43, 44, 10},
    {linkctl::kRun, K::DefPushButton, "Run", 10, 72, 38, 14, kGroup},
    {linkctl::kStop, K::PushButton, "Stop", 52, 72, 38, 14},
    {linkctl::kRunClose, K::PushButton, "Close", 94, 72, 38, 14},
};

// Same layout as the run/stop dialog up to the button row, where two buttons take the place of
// three. The test channel has its own pair of ids, so a lookup of the run pair finds nothing here.
constexpr ControlTemplate kLoopbackControls[] = {
    {kNoId, K::Label, "Slot No:", 10, 12, 44, 8},
    {linkctl::kSlotList, K::DropList, "", 56, 10, 64, 120, kGroup | kVScroll},
    {linkctl::kTypeGroup, K::GroupBox, "Type", 10, 30, 110, 30},
    {linkctl::kTestRs232, K::RadioButton, "RS-232C", 18, 43, 44, 10, kGroup},
    {linkctl::kTestRs422, K::RadioButton, "RS-422", 68, 43, 44, 10},
    {linkctl::kTest, K::DefPushButton, "Test", 20, 72, 44, 14, kGroup},
    {linkctl::kTestClose, K::PushButton, "Close", 76, 72, 44, 14},
};

}  // namespace

const DialogTemplate kCommReadTemplate = {
    "COMMREAD", "Read", 193, 130, 8, "MS Shell Dlg", kModalFrame | kSysMenu, kCommReadControls,
};

const DialogTemplate kVerifyResultTemplate = {
    "VERIFYRESULT",        "Verify", 320, 188, 8, "MS Shell Dlg", kModalFrame | kSysMenu,
    kVerifyResultControls,
};

// Close ends at 94 + 38 = 132 of 143, so a fourth button needs a wider dialog.
const DialogTemplate kCommChangeTemplate = {
    "COMMOCHANGE",          "Change Run/Stop",   143, 100, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kCommChangeControls,
};

const DialogTemplate kLoopbackTemplate = {
    "LOOPBACK",        "Diagnostic Test", 143, 100, 8, "MS Shell Dlg", kModalFrame | kSysMenu,
    kLoopbackControls,
};

}  // namespace velk::res
