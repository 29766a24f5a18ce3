#pragma once

#include <span>
#include <string_view>

namespace velk::res {

// Keys of an accelerator table, by the system's virtual keys.
enum class VirtualKey { Delete, Return, Tab, X };

struct Accelerator {
    VirtualKey key;
    bool alt;  // the Alt key must be down; no other modifier may be
    int command;
};

struct AcceleratorTable {
    const char* name;
    std::span<const Accelerator> entries;
};

// "FrEditorAcc": Delete 120, Enter 122, Tab 119, Alt+X 106. Commands from it
// carry notification code 1.
const AcceleratorTable& FrEditorAcc();

// nullptr when no table has that name (compared without regard to case).
const AcceleratorTable* FindAccelerators(std::string_view name);

}  // namespace velk::res
