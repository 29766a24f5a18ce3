/*
 * Keeps one constant key table and hands it out by reference or, after a name match, by pointer;
 * callers own nothing.
 */
#include "res/accelerators.h"

#include "res/dialog_template.h"
#include "res/menu.h"

namespace velk::res {

namespace {

constexpr Accelerator kFrEditorEntries[] = {
    {VirtualKey::Delete, false, cmd::kDeleteKey},
    {VirtualKey::Return, false, cmd::kEnterKey},
    {VirtualKey::Tab, false, cmd::kTabKey},
    {VirtualKey::X, true, cmd::kExit},
};

// Holds only a view of kFrEditorEntries, so that array must keep static storage.
constexpr AcceleratorTable kFrEditorAcc{"FrEditorAcc", kFrEditorEntries};

}  // namespace

const AcceleratorTable& FrEditorAcc() {
    return kFrEditorAcc;
}

const AcceleratorTable* FindAccelerators(std::string_view name) {
    return SameResourceName(name, kFrEditorAcc.name) ? &kFrEditorAcc : nullptr;
}

}  // namespace velk::res
