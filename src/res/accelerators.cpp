#include "res/accelerators.h"

#include <algorithm>
#include <cctype>

#include "res/menu.h"

namespace velk::res {

namespace {

constexpr Accelerator kFrEditorEntries[] = {
    {VirtualKey::Delete, false, cmd::kDeleteFrame},
    {VirtualKey::Return, false, cmd::kEditFrame},
    {VirtualKey::Tab, false, cmd::kFocusCycle},
    {VirtualKey::X, true, cmd::kExit},
};

constexpr AcceleratorTable kFrEditorAcc{"FrEditorAcc", kFrEditorEntries};

}  // namespace

const AcceleratorTable& FrEditorAcc() {
    return kFrEditorAcc;
}

const AcceleratorTable* FindAccelerators(std::string_view name) {
    std::string_view own = kFrEditorAcc.name;
    bool same = name.size() == own.size() &&
                std::equal(name.begin(), name.end(), own.begin(), [](char x, char y) {
                    return std::toupper(static_cast<unsigned char>(x)) ==
                           std::toupper(static_cast<unsigned char>(y));
                });
    return same ? &kFrEditorAcc : nullptr;
}

}  // namespace velk::res
