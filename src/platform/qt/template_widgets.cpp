/*
 * Converts and measures control text, restricts typing in edits, and paints labels, drop lists and
 * list boxes. Labels and drop lists use one width test for both the painted ellipsis and the tool
 * tip, so the two agree, and they repeat it on every resize. UpdateTips refreshes the same tips
 * from outside and also sets those of list items. EditValidator works apart from this: it follows
 * the edit's textChanged signal to know what the text was before the change it has to judge.
 */
#include "platform/qt/template_widgets.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace velk::qt {

QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string ToStd(const QString& s) {
    return s.toUtf8().toStdString();
}

// "&Port" gives "Port", "A && B" gives "A & B", and a lone & at the end is dropped.
QString WithoutPrefixes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            // The character after the & is copied without being tested, which is how the second &
            // of a pair survives.
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

int TextWidth(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text);
}

int ListRoom(const QListWidget* lb) {
    const QRect inside = lb->contentsRect();
    int room = inside.width() - 2 * (lb->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int line = std::max(lb->fontMetrics().height(), 1);
    // The scroll bar is predicted from the line count: 10 lines of 16 pixels need 160, so a list
    // 120 high loses the bar's width.
    if (lb->count() * line > inside.height())
        room -= lb->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return room;
}

QStandardItemModel* StandardModel(QAbstractItemView* v) {
    return qobject_cast<QStandardItemModel*>(v->model());
}

// ---------------------------------------------------------------------------
// EditValidator

EditValidator::EditValidator(QLineEdit* edit, bool digitsOnly, bool fitWidth)
    : QValidator(edit), edit_(edit), digitsOnly_(digitsOnly), fitWidth_(fitWidth) {
    // The edit has already changed its text when it asks; compare with
    // the text of the last change instead.
    before_ = edit->text();
    // textChanged also fires for text the program sets, so such text becomes the new basis for
    // comparison.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { before_ = t; });
}

namespace {

qsizetype NonDigits(const QString& s) {
    return std::count_if(s.begin(), s.end(), [](QChar c) { return c < u'0' || c > u'9'; });
}

}  // namespace

QValidator::State EditValidator::validate(QString& input, int&) const {
    const QString& before = before_;
    // Counts are compared, so a text that already holds a letter stays editable: "12a" may become
    // "1a" (one non-digit before and after) but not "12ab" (two).
    if (digitsOnly_ && NonDigits(input) > NonDigits(before))
        return Invalid;
    if (input.size() > before.size()) {
        if (input.size() > limit_)
            return Invalid;
        if (fitWidth_ && !Fits(input))
            return Invalid;
    }
    return Acceptable;
}

bool EditValidator::Fits(const QString& s) const {
    QMargins m = edit_->textMargins();
    // The style's frame and the edit's own 2-pixel inner margin.
    int room = edit_->contentsRect().width() - m.left() - m.right() - 4;
    if (edit_->hasFrame())
        room -= 2 * edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return edit_->fontMetrics().horizontalAdvance(s) <= room;
}

// ---------------------------------------------------------------------------
// TextLabel

bool TextLabel::Elided() const {
    // A label that wraps or shows a pixmap is left to QLabel and gets no tip.
    return !wordWrap() && pixmap().isNull() &&
           fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void TextLabel::paintEvent(QPaintEvent* e) {
    if (!Elided()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    // QLabel's own painting is skipped on this path, so the frame has to be drawn here.
    drawFrame(&p);
    const QRect r = contentsRect();
    style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()),
                          foregroundRole());
}

void TextLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    UpdateTip();
}

// ---------------------------------------------------------------------------
// DropList

DropList::DropList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { UpdateTip(); });
}

int DropList::Room() const {
    QStyleOptionComboBox o;
    initStyleOption(&o);
    // The style draws the text 1 pixel in from each side of the field.
    return style()
               ->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this)
               .width() -
           2;
}

void DropList::UpdateTip() {
    const bool elided = fontMetrics().horizontalAdvance(currentText()) > Room();
    setToolTip(elided ? currentText() : QString());
}

void DropList::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    p.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox o;
    initStyleOption(&o);
    // Only the style option's copy is shortened; currentText() stays whole for the tip and for
    // callers.
    o.currentText = fontMetrics().elidedText(o.currentText, Qt::ElideRight, Room());
    p.drawComplexControl(QStyle::CC_ComboBox, o);
    p.drawControl(QStyle::CE_ComboBoxLabel, o);
}

void DropList::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    UpdateTip();
}

// ---------------------------------------------------------------------------
// ListBox

void ListBox::paintEvent(QPaintEvent* e) {
    QListWidget::paintEvent(e);
    // With a valid current entry the base class has already drawn its focus.
    if (!hasFocus() || currentIndex().isValid())
        return;
    QStyleOptionFocusRect o;
    o.initFrom(this);
    o.state |= QStyle::State_HasFocus;
    const QModelIndex first = model()->index(0, 0);
    // An empty list has no first line to measure, so the frame takes the viewport's width and the
    // height of one line of text plus 2 pixels.
    o.rect = first.isValid() ? visualRect(first) : viewport()->rect();
    if (!first.isValid())
        o.rect.setHeight(fontMetrics().height() + 2);
    o.backgroundColor = palette().color(QPalette::Base);
    QPainter p(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
}

// ---------------------------------------------------------------------------

void UpdateTips(QWidget* w) {
    // These two classes have no Q_OBJECT, so qobject_cast cannot tell them from their Qt bases.
    if (auto* l = dynamic_cast<TextLabel*>(w)) {
        l->UpdateTip();
    } else if (auto* cb = dynamic_cast<DropList*>(w)) {
        cb->UpdateTip();
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        const int room = ListRoom(lb);
        for (int i = 0; i < lb->count(); ++i) {
            QListWidgetItem* item = lb->item(i);
            // The empty string clears a tip left from when the list was narrower or the text
            // longer.
            item->setToolTip(TextWidth(lb, item->text()) > room ? item->text() : QString());
        }
    }
}

}  // namespace velk::qt
