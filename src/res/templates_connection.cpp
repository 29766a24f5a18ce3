// Templates of connection management: the port choice and the CPU choice.

#include "res/control_ids.h"
#include "res/templates.h"

namespace velk::res {

// clang-format off
namespace {

using K = ControlKind;

constexpr ControlTemplate kPortControls[] = {
    {kNoId, K::GroupBox, "PC", 7, 7, 96, 62},
    {port_id::kUsb, K::RadioButton, "USB", 15, 20, 40, 10, kGroup},
    {port_id::kCom, K::RadioButton, "COM", 15, 36, 30, 10},
    // Beyond COM 8: the ports present, and a port over TCP, under the two
    // groups (one group of radio buttons with USB and COM).
    {port_id::kOther, K::RadioButton, "Other", 15, 76, 34, 10},
    {port_id::kNetwork, K::RadioButton, "Network", 15, 94, 40, 10},
    {port_id::kComList, K::DropList, "", 48, 35, 48, 100, kGroup | kVScroll, "COM"},
    {port_id::kOtherList, K::DropList, "", 52, 75, 134, 100, kGroup | kVScroll, "Other port"},
    {port_id::kPlcGroup, K::GroupBox, "PLC", 110, 7, 76, 62},
    {port_id::kStandAlone, K::RadioButton, "Stand Alone", 118, 20, 60, 10, kGroup},
    {port_id::kRedundancy, K::RadioButton, "Redundancy", 118, 36, 60, 10},
    {port_id::kNetworkAddress, K::Edit, "", 58, 93, 128, 13, kGroup | kAutoHScroll,
     "Network address"},
    {1, K::DefPushButton, "OK", 40, 114, 50, 14, kGroup},
    {2, K::PushButton, "Cancel", 103, 114, 50, 14},
};

// Ids 1 and 2 are IDOK and IDCANCEL on Win32, the commands that Enter and Escape send.
constexpr ControlTemplate kSelCpuControls[] = {
    {sel_cpu_id::kCpuGroup, K::GroupBox, "CPU", 7, 7, 80, 44},
    {sel_cpu_id::kCpuA, K::RadioButton, "CPU-A", 16, 19, 50, 10, kGroup},
    {sel_cpu_id::kCpuB, K::RadioButton, "CPU-B", 16, 34, 50, 10},
    {kNoId, K::Label,
     "Velk Module(Slot 4/5/6/7) installed at Ext. Base should connect through Master CPU.", 94,
     10, 100, 40},
    {1, K::DefPushButton, "OK", 40, 60, 50, 14, kGroup},
    {2, K::PushButton, "Cancel", 108, 60, 50, 14},
};

}  // namespace

const DialogTemplate kPortTemplate = {
    "PORT", "Communication Port", 193, 136, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kPortControls,
};

const DialogTemplate kSelCpuTemplate = {
    "SEL_CPU", "CPU Selection", 201, 82, 8, "MS Shell Dlg",
    kModalFrame | kSysMenu, kSelCpuControls,
};

// clang-format on

}  // namespace velk::res
