#pragma once

#include <QString>

namespace velk {

// The application's name as the desktop and assistive tools show it.
inline constexpr const char* kApplicationDisplayName = "Velk Frame Editor";

// After the QApplication: the organisation and application names, which
// the settings store and the per-user folders keep as they always were, and
// the product's own name for everything shown. Returns the per-user
// application-data folder (made from the kept names).
QString SetUpApplication();

}  // namespace velk
