// Templates of the frame segment editor and the BCC settings dialog.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;

// clang-format off

// One segment's group: type list, two options, data, size. Segments 1..4
// stand in the left column, 5..8 in the right.
#define VELK_SEGMENT(s, box, gx, gy)                                               \
    {(box), K::GroupBox, "Segment " #s, (gx), (gy), 179, 47},                            \
    {kNoId, K::Label, "Type:", (gx) + 6, (gy) + 13, 20, 8},                            \
    {sg::TypeList(s), K::DropList, "", (gx) + 28, (gy) + 11, 50, 50, kGroup, "SG" #s " Type"}, \
    {sg::FirstOption(s), K::RadioButton, "HEX", (gx) + 86, (gy) + 12, 42, 10, kGroup},       \
    {sg::SecondOption(s), K::RadioButton, "ASCII", (gx) + 130, (gy) + 12, 44, 10},            \
    {sg::Data(s), K::Edit, "", (gx) + 6, (gy) + 28, 112, 13, kGroup | kAutoHScroll, "SG" #s " Data"}, \
    {sg::SizeLabel(s), K::Label, "size:", (gx) + 124, (gy) + 30, 18, 8},                   \
    {sg::Size(s), K::Edit, "", (gx) + 144, (gy) + 28, 28, 13, kGroup | kAutoHScroll, "SG" #s " size"}

// Each VELK_SEGMENT line expands to eight controls placed relative to the corner of its group box,
// so segment 5 at 193, 43 has its type list at 221, 54 and its data field at 199, 71. The number
// must be a literal, because the macro also turns it into text such as "Segment 5" and "SG5 Type".
// The box ids are indexed from 0 while segments count from 1. kGroup on the HEX button starts a
// new radio group per segment; without it the choices of neighbouring segments could exclude each
// other.
constexpr ControlTemplate kSgEditorControls[] = {
    {kNoId, K::Label, "Frame Name:", 10, 9, 44, 8},
    {sg::kName, K::Edit, "", 58, 7, 80, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "Tx/Rx:", 150, 9, 24, 8},
    {sg::kDirection, K::DropList, "", 178, 7, 60, 40, kGroup},
    {sg::kImmediateLabel, K::Label, "Immediate Response:", 250, 9, 70, 8, kHidden},
    {sg::kImmediateResponse, K::Edit, "", 322, 7, 50, 13, kGroup | kAutoHScroll | kHidden},
    {kNoId, K::Label, "Header:", 10, 27, 40, 8},
    {sg::kHeader, K::Edit, "", 58, 25, 180, 13, kGroup | kAutoHScroll},

    VELK_SEGMENT(1, sg::kGroupBoxes[0], 7, 43),
    VELK_SEGMENT(2, sg::kGroupBoxes[1], 7, 93),
    VELK_SEGMENT(3, sg::kGroupBoxes[2], 7, 143),
    VELK_SEGMENT(4, sg::kGroupBoxes[3], 7, 193),
    VELK_SEGMENT(5, sg::kGroupBoxes[4], 193, 43),
    VELK_SEGMENT(6, sg::kGroupBoxes[5], 193, 93),
    VELK_SEGMENT(7, sg::kGroupBoxes[6], 193, 143),
    VELK_SEGMENT(8, sg::kGroupBoxes[7], 193, 193),

    {kNoId, K::Label, "Tail:", 10, 253, 40, 8},
    {sg::kTail, K::Edit, "", 58, 251, 180, 13, kGroup | kAutoHScroll},
    {sg::kBccSetting, K::PushButton, "BCC Setting", 250, 250, 60, 14, kGroup},
    {sg::kControlWord, K::PushButton, "Control Word", 316, 250, 56, 14, kHidden},
    {sg::kOk, K::DefPushButton, "OK", 250, 284, 56, 14, kGroup},
    {sg::kCancel, K::PushButton, "Cancel", 316, 284, 56, 14},
};

#undef VELK_SEGMENT

// The first kGroup radio pair is the data type, the second group runs from RuleButton(1) to
// RuleButton(8) over both rows. Only the first rule button has kGroup, so the eight exclude one
// another; the range field's kGroup ends the run. The rules are laid out row by row, so
// RuleButton(5) starts the second row at x 14. The Complement row is hidden but keeps its place
// between Range and MASK.
constexpr ControlTemplate kBccSettingsControls[] = {
    {bccdlg::kDataTypeGroup, K::GroupBox, "Data Type", 7, 5, 228, 27},
    {bccdlg::kAscii, K::RadioButton, "ASCII", 20, 16, 50, 10, kGroup},
    {bccdlg::kHex, K::RadioButton, "Hex", 90, 16, 50, 10},

    {bccdlg::kRuleGroup, K::GroupBox, "Check Rule", 7, 37, 228, 52},
    {bccdlg::RuleButton(1), K::RadioButton, "Default", 14, 50, 48, 10, kGroup},
    {bccdlg::RuleButton(2), K::RadioButton, "SUM 1", 64, 50, 48, 10},
    {bccdlg::RuleButton(3), K::RadioButton, "SUM 2", 114, 50, 48, 10},
    {bccdlg::RuleButton(4), K::RadioButton, "XOR 1", 164, 50, 48, 10},
    {bccdlg::RuleButton(5), K::RadioButton, "XOR 2", 14, 70, 48, 10},
    {bccdlg::RuleButton(6), K::RadioButton, "MUL 1", 64, 70, 48, 10},
    {bccdlg::RuleButton(7), K::RadioButton, "MUL 2", 114, 70, 48, 10},
    {bccdlg::RuleButton(8), K::RadioButton, "2'S COMPLEMENT", 164, 70, 68, 10},

    {bccdlg::kRangeLabel, K::Label, "Range:", 12, 99, 30, 8},
    {bccdlg::kRange, K::Edit, "", 46, 97, 90, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "ex) H[0]~T[0]", 142, 99, 88, 8},
    {kNoId, K::Label, "Complement:", 12, 117, 44, 8, kHidden},
    {bccdlg::kComplement, K::DropList, "", 60, 115, 76, 50, kGroup | kHidden},
    {bccdlg::kMaskLabel, K::Label, "MASK:", 12, 135, 30, 8},
    {bccdlg::kMask, K::Edit, "", 46, 133, 90, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "ex) ^FF", 142, 135, 60, 8},

    {1, K::DefPushButton, "OK", 120, 160, 52, 14, kGroup},
    {2, K::PushButton, "Cancel", 180, 160, 52, 14},
};

// The summary and the list start out empty, so their content has to be set at run time through
// their ids. Close is the default button, not Edit Frame.
constexpr ControlTemplate kCheckFramesControls[] = {
    {check_frames_id::kSummary, K::Label, "", 10, 8, 360, 18},
    {check_frames_id::kFindings, K::ListBox, "", 10, 30, 360, 150, kGroup | kNotify | kVScroll,
     "Findings"},
    {check_frames_id::kEdit, K::PushButton, "&Edit Frame", 256, 188, 56, 14, kGroup},
    {check_frames_id::kClose, K::DefPushButton, "Close", 318, 188, 52, 14},
};

}  // namespace

// The registry takes the address of this object from another source file. A const at namespace
// scope is local to its file unless it was first declared extern, so the declaration in
// res/templates.h has to stay.
const DialogTemplate kCheckFramesTemplate = {
    "CHECKFRAMES", "Check Frames", 380, 210, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kCheckFramesControls,
};

// The size follows from the segment grid: the right column ends at 193 + 179 = 372, which leaves
// the same 7 units as the left margin. Segment 4 ends at 193 + 47 = 240 and the Tail row starts at
// 251, so one more row of segments needs the lower rows moved and the height raised.
const DialogTemplate kSgEditorTemplate = {
    "SgEditor", "Frame Segment Editor", 379, 308, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kSgEditorControls,
};

// Margins are 7 units: the group boxes end at 7 + 228 = 235 of 242, and the buttons at 160 + 14 =
// 174 of 181.
const DialogTemplate kBccSettingsTemplate = {
    "BCCSETTINGS", "BCC Setting", 242, 181, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kBccSettingsControls,
};

// clang-format on

}  // namespace velk::res
