/*
 * Picks the font of a dialog template and converts dialog units to pixels, measuring the font for
 * its base units and scaling by them, across in quarters and down in eighths.
 */
#include "platform/qt/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <string_view>

namespace velk::qt {

namespace {

bool IsSystemDialogFont(std::string_view name) {
    return name.empty() || name == "MS Shell Dlg" || name == "MS Shell Dlg 2" ||
           name == "MS Sans Serif" || name == "System";
}

}  // namespace

QFont TemplateFont(const res::DialogTemplate& t) {
    QFont f = QApplication::font();
    if (!IsSystemDialogFont(t.fontName ? t.fontName : ""))
        f.setFamily(QString::fromLatin1(t.fontName));
    if (t.fontSize > 0)
        f.setPointSize(t.fontSize);
    return f;
}

QSize DialogBaseUnits(const QFont& font) {
    QFontMetrics fm(font);
    int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the average of 52 letters: a total of 330 gives 12, then 13 / 2 = 6.
    int cx = (letters / 26 + 1) / 2;
    return QSize(std::max(cx, 1), std::max(fm.height(), 1));
}

// The product is formed in 64 bits, so it cannot overflow. c must be positive: 7 * 6 / 4 gives (42
// + 2) / 4 = 11, and -7 gives -11.
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

QSize DialogUnitsToPixels(const QFont& font, int w, int h) {
    QSize base = DialogBaseUnits(font);
    return QSize(MulDiv(w, base.width(), 4), MulDiv(h, base.height(), 8));
}

QRect DialogRectToPixels(const QFont& font, int x, int y, int w, int h) {
    QSize base = DialogBaseUnits(font);
    return QRect(MulDiv(x, base.width(), 4), MulDiv(y, base.height(), 8),
                 MulDiv(w, base.width(), 4), MulDiv(h, base.height(), 8));
}

}  // namespace velk::qt
