#pragma once

#include <QString>

namespace velk {

// The application's name as the desktop and assistive tools show it.
inline constexpr const char* kApplicationDisplayName = "Velk Frame Editor";

// Before the QApplication: the organisation and application names, which
// the settings store and the per-user folders keep as they always were, and
// the product's own name for everything shown; and, where the session gave
// none (root without a login session), a private runtime folder, so Qt does
// not warn of its own at every start. Returns the per-user
// application-data folder (made from the kept names).
QString SetUpApplication();

// XDG_RUNTIME_DIR when it is unset: <temp>/runtime-<user>, made ours with
// mode 0700 as Qt's own fallback would be (nothing elsewhere than Linux and
// the other XDG systems). False when no such folder could be had.
bool EnsureRuntimeFolder();

}  // namespace velk
