#pragma once

// Dialog units, as the system converts them for a template's font.

#include <QFont>
#include <QRect>
#include <QSize>

#include "res/dialog_template.h"

namespace velk::qt {

// The font a template names: "MS Shell Dlg" (and the other system dialog
// fonts) is the platform's default UI font at the template's point size.
QFont TemplateFont(const res::DialogTemplate& t);

// The dialog base units of a font, as the system computes them: the average
// width of the 52 Latin letters (rounded) and the font's height.
QSize DialogBaseUnits(const QFont& font);

// Dialog-unit conversion of a template's font, as the system does it:
// x * averageCharWidth / 4, y * charHeight / 8 (rounded).
QSize DialogUnitsToPixels(const QFont& font, int w, int h);
QRect DialogRectToPixels(const QFont& font, int x, int y, int w, int h);

// a * b / c, rounded half away from zero.
int MulDiv(int a, int b, int c);

}  // namespace velk::qt
