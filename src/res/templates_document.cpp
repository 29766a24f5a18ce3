// Templates of the frame segment editor and the BCC settings dialog.

#include "res/templates.h"

namespace velk::res {

namespace {

using K = ControlKind;

// clang-format off

// One segment's group: type list, two options, data, size. Segments 1..4
// stand in the left column, 5..8 in the right.
#define VELK_SEGMENT(s, box, gx, gy)                                               \
    {box, K::GroupBox, "Segment " #s, gx, gy, 179, 47},                            \
    {kNoId, K::Label, "Type:", gx + 6, gy + 13, 20, 8},                            \
    {194 + 10 * s, K::DropList, "", gx + 28, gy + 11, 50, 50, kGroup},             \
    {197 + 10 * s, K::RadioButton, "HEX", gx + 86, gy + 12, 42, 10, kGroup},       \
    {198 + 10 * s, K::RadioButton, "ASCII", gx + 130, gy + 12, 44, 10},            \
    {196 + 10 * s, K::Edit, "", gx + 6, gy + 28, 112, 13, kGroup | kAutoHScroll},  \
    {195 + 10 * s, K::Label, "size:", gx + 124, gy + 30, 18, 8},                   \
    {199 + 10 * s, K::Edit, "", gx + 144, gy + 28, 28, 13, kGroup | kAutoHScroll}

constexpr ControlTemplate kSgEditorControls[] = {
    {kNoId, K::Label, "Frame Name:", 10, 9, 44, 8},
    {200, K::Edit, "", 58, 7, 80, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "Tx/Rx:", 150, 9, 24, 8},
    {201, K::DropList, "", 178, 7, 60, 40, kGroup},
    {210, K::Label, "Immediate Response:", 250, 9, 70, 8, kHidden},
    {202, K::Edit, "", 322, 7, 50, 13, kGroup | kAutoHScroll | kHidden},
    {kNoId, K::Label, "Header:", 10, 27, 40, 8},
    {203, K::Edit, "", 58, 25, 180, 13, kGroup | kAutoHScroll},

    VELK_SEGMENT(1, 101, 7, 43),
    VELK_SEGMENT(2, 102, 7, 93),
    VELK_SEGMENT(3, 109, 7, 143),
    VELK_SEGMENT(4, 115, 7, 193),
    VELK_SEGMENT(5, 121, 193, 43),
    VELK_SEGMENT(6, 128, 193, 93),
    VELK_SEGMENT(7, 134, 193, 143),
    VELK_SEGMENT(8, 140, 193, 193),

    {kNoId, K::Label, "Tail:", 10, 253, 40, 8},
    {280, K::Edit, "", 58, 251, 180, 13, kGroup | kAutoHScroll},
    {281, K::PushButton, "BCC Setting", 250, 250, 60, 14, kGroup},
    {284, K::PushButton, "Control Word", 316, 250, 56, 14, kHidden},
    {282, K::DefPushButton, "OK", 250, 284, 56, 14, kGroup},
    {283, K::PushButton, "Cancel", 316, 284, 56, 14},
};

#undef VELK_SEGMENT

constexpr ControlTemplate kBccSettingsControls[] = {
    {101, K::GroupBox, "Data Type", 7, 5, 228, 27},
    {801, K::RadioButton, "ASCII", 20, 16, 50, 10, kGroup},
    {802, K::RadioButton, "Hex", 90, 16, 50, 10},

    {102, K::GroupBox, "Check Rule", 7, 37, 228, 52},
    {803, K::RadioButton, "Default", 14, 50, 48, 10, kGroup},
    {804, K::RadioButton, "SUM 1", 64, 50, 48, 10},
    {805, K::RadioButton, "SUM 2", 114, 50, 48, 10},
    {806, K::RadioButton, "XOR 1", 164, 50, 48, 10},
    {807, K::RadioButton, "XOR 2", 14, 70, 48, 10},
    {808, K::RadioButton, "MUL 1", 64, 70, 48, 10},
    {809, K::RadioButton, "MUL 2", 114, 70, 48, 10},
    {810, K::RadioButton, "2'S COMPLEMENT", 164, 70, 68, 10},

    {813, K::Label, "Range:", 12, 99, 30, 8},
    {811, K::Edit, "", 46, 97, 90, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "ex) H[0]~T[0]", 142, 99, 88, 8},
    {kNoId, K::Label, "Complement:", 12, 117, 44, 8, kHidden},
    {812, K::DropList, "", 60, 115, 76, 50, kGroup | kHidden},
    {815, K::Label, "MASK:", 12, 135, 30, 8},
    {814, K::Edit, "", 46, 133, 90, 13, kGroup | kAutoHScroll},
    {kNoId, K::Label, "ex) ^FF", 142, 135, 60, 8},

    {1, K::DefPushButton, "OK", 120, 160, 52, 14, kGroup},
    {2, K::PushButton, "Cancel", 180, 160, 52, 14},
};

}  // namespace

const DialogTemplate kSgEditorTemplate = {
    "SgEditor", "Frame Segment Editor", 379, 308, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kSgEditorControls,
};

const DialogTemplate kBccSettingsTemplate = {
    "BCCSETTINGS", "BCC Setting", 242, 181, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kBccSettingsControls,
};

// clang-format on

}  // namespace velk::res
