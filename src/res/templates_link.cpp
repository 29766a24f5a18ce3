/*
 * Describes a small progress window with a status line and a rate that start empty, and a Cancel
 * button. Code reaches these three through progress_id, while the fixed "Rate(%):" caption has no
 * id.
 */
#include "res/templates.h"

#include "res/control_ids.h"

namespace velk::res {

// The progress window of the block engines.
namespace {
constexpr ControlTemplate kWorkingStateControls[] = {
    {progress_id::kStatus, ControlKind::Label, "", 14, 14, 133, 12},
    {kNoId, ControlKind::Label, "Rate(%):", 14, 38, 40, 10},
    {progress_id::kRate, ControlKind::Label, "", 58, 38, 40, 10},
    {progress_id::kCancel, ControlKind::PushButton, "Cancel", 55, 64, 50, 14},
};
}  // namespace

// With an initializer, extern still defines the object; it only spells out the external linkage.
extern const DialogTemplate kWorkingStateTemplate{
    "WorkingState",        "Send", 161, 92, 8, "MS Shell Dlg", kSysMenu | kModalFrame,
    kWorkingStateControls,
};

}  // namespace velk::res
