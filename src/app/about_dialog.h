#pragma once

#include <QWidget>

#include "platform/qt/gui_shell.h"

namespace velk {

// Help > Frame Editor: the about box, closed by OK or Cancel.
int RunAboutBox(qt::GuiShell& gui, QWidget* owner);

}  // namespace velk
