#include "res/templates.h"

namespace velk::res {

// The progress window of the block engines.
namespace {
constexpr ControlTemplate kWorkingStateControls[] = {
    {800, ControlKind::Label, "", 14, 14, 133, 12},
    {kNoId, ControlKind::Label, "Rate(%):", 14, 38, 40, 10},
    {802, ControlKind::Label, "", 58, 38, 40, 10},
    {803, ControlKind::PushButton, "Cancel", 55, 64, 50, 14},
};
}  // namespace

extern const DialogTemplate kWorkingStateTemplate{
    "WorkingState",        "Send", 161, 92, 8, "MS Shell Dlg", kSysMenu | kModalFrame,
    kWorkingStateControls,
};

}  // namespace velk::res
