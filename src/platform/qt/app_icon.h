#pragma once

#include <QIcon>

namespace velk::qt {

// The application icon (window icons, the about box), from the Qt resource
// ":/velk/icon/app_icon_*.png".
QIcon AppIcon();

}  // namespace velk::qt
