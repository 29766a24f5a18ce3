// Fitting the texts: the template's units stretched across until every
// text shows whole, and the controls placed in them.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/qt/control_host.h"
#include "platform/qt/template_widgets.h"

namespace velk::qt {

namespace {

bool TextFits(QWidget* w, const QSize& base) {
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return true;
        const QRect r = l->contentsRect();
        if (!l->wordWrap())
            return TextWidth(l, l->text()) <= r.width();
        const QRect need = l->fontMetrics().boundingRect(
            QRect(0, 0, r.width(), 1 << 20), int(l->alignment()) | Qt::TextWordWrap, l->text());
        return need.width() <= r.width() && need.height() <= r.height();
    }
    if (auto* b = qobject_cast<QRadioButton*>(w); b || qobject_cast<QCheckBox*>(w)) {
        auto* button = static_cast<QAbstractButton*>(w);
        QStyleOptionButton o;
        o.initFrom(button);
        o.rect = button->rect();
        o.text = button->text();
        const auto element = b ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        return TextWidth(button, button->text()) <=
               button->style()->subElementRect(element, &o, button).width();
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        const QStyle* st = b->style();
        const int chrome = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin) +
                                st->pixelMetric(QStyle::PM_DefaultFrameWidth));
        return TextWidth(b, b->text()) + chrome <= b->width();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return TextWidth(g, g->title()) + 2 * base.width() <= g->width();
    if (auto* cb = dynamic_cast<DropList*>(w)) {
        const int room = cb->Room();
        for (int i = 0; i < cb->count(); ++i)
            if (TextWidth(cb, cb->itemText(i)) > room)
                return false;
        return true;
    }
    // A list box's lines are the document's (frame names): they do not size
    // the window; a line too long for it ends in "…" with a tool tip.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A short field (a name, a size) shows its whole limit, in average
        // characters as the system counts them, or as they are where the
        // system rounds down (Tahoma, Windows' dialog font: 6.35 pixels
        // count as 6, and a name of 15 would lose its last pixels).
        auto* v = dynamic_cast<const EditValidator*>(e->validator());
        if (!v || v->Limit() > kWholeLimitChars)
            return true;
        const QMargins m = e->textMargins();
        int room = e->contentsRect().width() - m.left() - m.right() - 4;
        if (e->hasFrame())
            room -= 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int letters =
            TextWidth(e, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const int exact = (v->Limit() * letters + 51) / 52;
        return std::max(v->Limit() * base.width(), exact) <= room;
    }
    return true;
}

// Height in dialog units of the system's closed drop-down list and
// single-line edit of the template's font: 8 units of text and the frame.
constexpr int kFieldUnits = 13;
// Pixels a label keeps round its text, its text where the template puts it:
// glyphs reach past the font's ascent ('[', 'f' in some fonts) and would lose
// their tops, and at a fractional scale the first column of a glyph that
// starts at the pen falls left of the label's rounded edge.
constexpr int kLabelPad = 2;

bool IsField(const res::ControlTemplate& c) {
    return (c.kind == res::ControlKind::Edit && !(c.style & res::kMultiline)) ||
           c.kind == res::ControlKind::DropList;
}

// The field a label names on its row: one whose first line overlaps the
// label's units, to its right, the nearest.
const res::ControlTemplate* FieldBeside(const res::ControlTemplate& label,
                                        const std::vector<const res::ControlTemplate*>& fields) {
    const res::ControlTemplate* best = nullptr;
    for (const res::ControlTemplate* f : fields) {
        const int fieldBottom = f->y + std::min(f->h, kFieldUnits);
        if (f->x < label.x || f->y >= label.y + label.h || fieldBottom <= label.y)
            continue;
        if (!best || f->x < best->x)
            best = f;
    }
    return best;
}

}  // namespace

// The system draws a label's text from its top and a field's text in the
// middle of its box: a label beside a field keeps, to the field's text, the
// offset the template's units give, whatever height the style's fields have.
void ControlHost::AlignLabels() {
    std::vector<const res::ControlTemplate*> fields;
    std::map<const res::ControlTemplate*, QWidget*> widgets;
    for (const Placed& p : placed_) {
        if (IsField(p.control) && p.widget) {
            fields.push_back(&p.control);
            widgets[&p.control] = p.widget.data();
        }
    }
    for (const Placed& p : placed_) {
        auto* l = dynamic_cast<TextLabel*>(p.widget.data());
        if (!l || l->wordWrap() || !l->pixmap().isNull())
            continue;
        const res::ControlTemplate& c = p.control;
        QRect r = l->geometry();
        int textTop = r.y();
        if (const res::ControlTemplate* f = FieldBeside(c, fields)) {
            QWidget* field = widgets[f];
            const int fieldUnits = std::min(f->h, kFieldUnits);
            // Twice the units: the system's field text sits (h - 8) / 2 down.
            const int offsetHalfUnits = 2 * (c.y - f->y) - (fieldUnits - 8);
            const int fieldTextTop =
                field->y() + (field->height() - field->fontMetrics().height()) / 2;
            textTop = fieldTextTop + MulDiv(offsetHalfUnits, base_.height(), 16);
        }
        const int height = std::max(r.height(), l->fontMetrics().height());
        l->setContentsMargins(kLabelPad, kLabelPad, 0, kLabelPad);
        l->setGeometry(r.x() - kLabelPad, textTop - kLabelPad, r.width() + kLabelPad,
                       height + 2 * kLabelPad);
    }
}

QSize ControlHost::UnitsPer100() const {
    return QSize(MulDiv(100, base_.width() * stretch_, 400), MulDiv(100, base_.height(), 8));
}

void ControlHost::PlaceControls() {
    auto across = [this](int v) { return MulDiv(v, base_.width() * stretch_, 400); };
    auto down = [this](int v) { return MulDiv(v, base_.height(), 8); };
    for (const Placed& p : placed_) {
        QWidget* w = p.widget.data();
        if (!w)
            continue;
        const res::ControlTemplate& c = p.control;
        const QRect rect(across(c.x), down(c.y), across(c.w), down(c.h));
        w->setGeometry(rect);
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            // The template's height is that of the dropped list; the closed
            // box has the height of one line.
            int closed = std::min(rect.height(), cb->sizeHint().height());
            cb->setGeometry(rect.x(), rect.y(), rect.width(), std::max(closed, 1));
            int line = std::max(cb->fontMetrics().height() + 2, 1);
            cb->setMaxVisibleItems(std::max(1, (rect.height() - closed) / line));
        }
    }
    AlignLabels();
    if (host_ && hostTemplate_)
        host_->setFixedSize(across(hostTemplate_->w), down(hostTemplate_->h));
}

void ControlHost::FitToContents() {
    auto allFit = [this] {
        for (const Placed& p : placed_)
            if (p.widget && !TextFits(p.widget, base_))
                return false;
        return true;
    };
    for (stretch_ = 100;; stretch_ += 5) {
        PlaceControls();
        if (stretch_ >= kMaxStretch || allFit())
            break;
    }
    for (const Placed& p : placed_)
        if (p.widget)
            UpdateTips(p.widget);
}

}  // namespace velk::qt
