#include "platform/qt/template_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextEdit>
#include <QTreeView>
#include <QValidator>
#include <algorithm>
#include <cassert>

#include "platform/qt/app_icon.h"

namespace velk::qt {

namespace {

Q_LOGGING_CATEGORY(lcTemplates, "velk.templates")

// Raw text of a static control, with its & prefixes (the label shows them
// resolved).
constexpr const char* kRawTextProperty = "velkText";
constexpr int kDefaultEditLimit = 32767;

const res::DialogTemplate& EmptyTemplate(const char* name) {
    static const res::DialogTemplate empty{"", "", 100, 50, 8, "MS Shell Dlg", 0, {}};
    qCWarning(lcTemplates) << "no dialog template named" << (name ? name : "(null)");
    return empty;
}

const res::DialogTemplate& Lookup(const char* name) {
    const res::DialogTemplate* t = name ? res::FindDialogTemplate(name) : nullptr;
    return t ? *t : EmptyTemplate(name);
}

QString FromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string ToStd(const QString& s) {
    return s.toUtf8().toStdString();
}

// "&Port" shows as "Port" with an underline on the system; a label without
// a buddy would show the &, so resolve the prefixes for display.
QString WithoutPrefixes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == u'&') {
            continue;
        }
        out += text[i];
    }
    return out;
}

bool IsSystemDialogFont(std::string_view name) {
    return name.empty() || name == "MS Shell Dlg" || name == "MS Shell Dlg 2" ||
           name == "MS Sans Serif" || name == "System";
}

// What the user may type into an edit: digits only (kNumber), at most the
// limit, and (without kAutoHScroll) no more than fits the control's width.
// Only growth is refused, so text set by the program and longer than the
// limit can still be shortened.
class EditValidator : public QValidator {
  public:
    EditValidator(QLineEdit* edit, bool digitsOnly, bool fitWidth)
        : QValidator(edit), edit_(edit), digitsOnly_(digitsOnly), fitWidth_(fitWidth) {
        // The edit has already changed its text when it asks; compare with
        // the text of the last change instead.
        before_ = edit->text();
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { before_ = t; });
    }

    void SetLimit(int limit) { limit_ = limit > 0 ? limit : kDefaultEditLimit; }
    int Limit() const { return limit_; }

    State validate(QString& input, int&) const override {
        const QString& before = before_;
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

  private:
    static qsizetype NonDigits(const QString& s) {
        return std::count_if(s.begin(), s.end(), [](QChar c) { return c < u'0' || c > u'9'; });
    }
    bool Fits(const QString& s) const {
        QMargins m = edit_->textMargins();
        // The style's frame and the edit's own 2-pixel inner margin.
        int room = edit_->contentsRect().width() - m.left() - m.right() - 4;
        if (edit_->hasFrame())
            room -= 2 * edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        return edit_->fontMetrics().horizontalAdvance(s) <= room;
    }

    QLineEdit* edit_;
    bool digitsOnly_;
    bool fitWidth_;
    int limit_ = kDefaultEditLimit;
    QString before_;
};

// A static text. One line high, it does not wrap (a wrapped rest would be
// cut off below unseen): a text too long for it ends in "…" and shows whole
// as the tool tip.
class TextLabel : public QLabel {
  public:
    using QLabel::QLabel;

    bool Elided() const {
        return !wordWrap() && pixmap().isNull() &&
               fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    }
    void UpdateTip() { setToolTip(Elided() ? text() : QString()); }

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (!Elided()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        drawFrame(&p);
        const QRect r = contentsRect();
        style()->drawItemText(&p, r, QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, r.width()),
                              foregroundRole());
    }
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        UpdateTip();
    }
};

// A drop-down list whose closed box ends a too long entry in "…" and shows
// it whole as the tool tip.
class DropList : public QComboBox {
  public:
    explicit DropList(QWidget* parent) : QComboBox(parent) {
        connect(this, &QComboBox::currentIndexChanged, this, [this] { UpdateTip(); });
    }

    int Room() const {
        QStyleOptionComboBox o;
        initStyleOption(&o);
        // The style draws the text 1 pixel in from each side of the field.
        return style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this)
                   .width() -
               2;
    }
    void UpdateTip() {
        const bool elided = fontMetrics().horizontalAdvance(currentText()) > Room();
        setToolTip(elided ? currentText() : QString());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        p.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox o;
        initStyleOption(&o);
        o.currentText = fontMetrics().elidedText(o.currentText, Qt::ElideRight, Room());
        p.drawComplexControl(QStyle::CC_ComboBox, o);
        p.drawControl(QStyle::CE_ComboBoxLabel, o);
    }
    void resizeEvent(QResizeEvent* e) override {
        QComboBox::resizeEvent(e);
        UpdateTip();
    }
};

// Width a list box's lines have for their text.
int ListRoom(const QListWidget* lb) {
    const QRect inside = lb->contentsRect();
    int room = inside.width() - 2 * (lb->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int line = std::max(lb->fontMetrics().height(), 1);
    if (lb->count() * line > inside.height())
        room -= lb->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return room;
}

int TextWidth(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text);
}

// A list box with the focus and no current entry shows the focus frame on
// its first line, as the system's list box shows its caret; Qt's list would
// draw nothing, leaving the user no sign of where the keys act.
class ListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* e) override {
        QListWidget::paintEvent(e);
        if (!hasFocus() || currentIndex().isValid())
            return;
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.state |= QStyle::State_HasFocus;
        const QModelIndex first = model()->index(0, 0);
        o.rect = first.isValid() ? visualRect(first) : viewport()->rect();
        if (!first.isValid())
            o.rect.setHeight(fontMetrics().height() + 2);
        o.backgroundColor = palette().color(QPalette::Base);
        QPainter p(viewport());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
};

// A scroll area (report list, rich edit) whose style draws no focus on its
// frame: the focus rectangle goes round its viewport, over what it painted.
template <class Base>
class FocusFramed : public Base {
  public:
    using Base::Base;

  protected:
    void paintEvent(QPaintEvent* e) override {
        Base::paintEvent(e);
        if (!this->hasFocus())
            return;
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.state |= QStyle::State_HasFocus;
        o.rect = this->viewport()->rect();
        o.backgroundColor = this->palette().color(QPalette::Base);
        QPainter p(this->viewport());
        this->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
};

QStandardItemModel* StandardModel(QAbstractItemView* v) {
    return qobject_cast<QStandardItemModel*>(v->model());
}

}  // namespace

// ---------------------------------------------------------------------------
// Units and fonts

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
    int cx = (letters / 26 + 1) / 2;
    return QSize(std::max(cx, 1), std::max(fm.height(), 1));
}

namespace {
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}
}  // namespace

QSize DialogUnitsToPixels(const QFont& font, int w, int h) {
    QSize base = DialogBaseUnits(font);
    return QSize(MulDiv(w, base.width(), 4), MulDiv(h, base.height(), 8));
}

QRect DialogRectToPixels(const QFont& font, int x, int y, int w, int h) {
    QSize base = DialogBaseUnits(font);
    return QRect(MulDiv(x, base.width(), 4), MulDiv(y, base.height(), 8),
                 MulDiv(w, base.width(), 4), MulDiv(h, base.height(), 8));
}

// ---------------------------------------------------------------------------
// Building

void ControlHost::Notify(int id, int code) {
    if (building_ == 0)
        OnCommand(id, code);
}

void ControlHost::BuildControls(QWidget* parent, const res::DialogTemplate& t) {
    Quiet quiet(*this);
    const QFont font = TemplateFont(t);
    host_ = parent;
    hostTemplate_ = &t;
    base_ = DialogBaseUnits(font);
    stretch_ = 100;
    QButtonGroup* radioGroup = nullptr;

    for (const res::ControlTemplate& c : t.controls) {
        const int id = c.id;
        const QString text = QString::fromUtf8(c.text ? c.text : "");
        QWidget* w = nullptr;

        // A radio group runs from a kGroup control to the next kGroup or
        // non-radio control.
        if (c.kind != res::ControlKind::RadioButton || (c.style & res::kGroup))
            radioGroup = nullptr;

        switch (c.kind) {
            case res::ControlKind::Label: {
                auto* l = new TextLabel(parent);
                // Texts from the document may hold '<': never rich text.
                l->setTextFormat(Qt::PlainText);
                l->setText(WithoutPrefixes(text));
                l->setProperty(kRawTextProperty, text);
                // Wrapping only where the control has room for a second line.
                l->setWordWrap(c.h * base_.height() >= 2 * 8 * QFontMetrics(font).lineSpacing());
                Qt::Alignment a = Qt::AlignTop;
                a |= (c.style & res::kRight)    ? Qt::AlignRight
                     : (c.style & res::kCenter) ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
                l->setAlignment(a);
                if (c.style & res::kSunken)
                    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                w = l;
                break;
            }
            case res::ControlKind::GroupBox: {
                auto* g = new QGroupBox(text, parent);
                g->setFocusPolicy(Qt::NoFocus);
                w = g;
                break;
            }
            case res::ControlKind::PushButton:
            case res::ControlKind::DefPushButton: {
                auto* b = new QPushButton(text, parent);
                // Enter is handled by TemplateDialog as the system does.
                b->setAutoDefault(false);
                b->setDefault(c.kind == res::ControlKind::DefPushButton);
                QObject::connect(b, &QAbstractButton::clicked, b,
                                 [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case res::ControlKind::RadioButton: {
                auto* b = new QRadioButton(text, parent);
                if (!radioGroup) {
                    radioGroup = new QButtonGroup(parent);
                    radioGroup->setExclusive(true);
                }
                radioGroup->addButton(b);
                QObject::connect(b, &QAbstractButton::clicked, b,
                                 [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case res::ControlKind::CheckBox: {
                auto* b = new QCheckBox(text, parent);
                QObject::connect(b, &QAbstractButton::clicked, b,
                                 [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case res::ControlKind::Edit: {
                if (c.style & res::kMultiline) {
                    auto* e = new QPlainTextEdit(parent);
                    e->setPlainText(text);
                    e->setReadOnly(c.style & res::kReadOnly);
                    e->setVerticalScrollBarPolicy(
                        (c.style & res::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                    QObject::connect(e, &QPlainTextEdit::textChanged, e,
                                     [this, id] { Notify(id, kEnChange); });
                    w = e;
                } else {
                    auto* e = new QLineEdit(text, parent);
                    e->setReadOnly(c.style & res::kReadOnly);
                    if (c.style & res::kPassword)
                        e->setEchoMode(QLineEdit::Password);
                    if (c.style & res::kRight)
                        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    if (c.style & res::kCenter)
                        e->setAlignment(Qt::AlignCenter);
                    // The limit lives in the validator, not in maxLength,
                    // which would cut text the program sets.
                    e->setMaxLength(kDefaultEditLimit);
                    e->setValidator(new EditValidator(e, c.style & res::kNumber,
                                                      !(c.style & res::kAutoHScroll)));
                    QObject::connect(e, &QLineEdit::textEdited, e,
                                     [this, id] { Notify(id, kEnChange); });
                    w = e;
                }
                break;
            }
            case res::ControlKind::DropList: {
                auto* cb = new DropList(parent);
                cb->setEditable(false);
                cb->setFont(font);
                QObject::connect(cb, &QComboBox::currentIndexChanged, cb,
                                 [this, id] { Notify(id, kSelChange); });
                w = cb;
                break;
            }
            case res::ControlKind::ListBox: {
                auto* lb = new ListBox(parent);
                lb->setSelectionMode(QAbstractItemView::SingleSelection);
                lb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                lb->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                QObject::connect(lb, &QListWidget::itemSelectionChanged, lb,
                                 [this, id] { Notify(id, kSelChange); });
                QObject::connect(lb, &QListWidget::itemDoubleClicked, lb,
                                 [this, id] { Notify(id, kDblClick); });
                w = lb;
                break;
            }
            case res::ControlKind::Frame: {
                auto* f = new QFrame(parent);
                f->setFrameStyle(QFrame::Box | QFrame::Sunken);
                w = f;
                break;
            }
            case res::ControlKind::Icon: {
                auto* l = new QLabel(parent);
                l->setPixmap(AppIcon().pixmap(32, 32));
                w = l;
                break;
            }
            case res::ControlKind::ProgressBar: {
                auto* p = new QProgressBar(parent);
                p->setRange(0, 100);
                p->setValue(0);
                p->setTextVisible(false);
                w = p;
                break;
            }
            case res::ControlKind::ListView: {
                auto* v = new FocusFramed<QTreeView>(parent);
                v->setRootIsDecorated(false);
                v->setUniformRowHeights(true);
                v->setItemsExpandable(false);
                v->setSelectionMode(QAbstractItemView::SingleSelection);
                v->setSelectionBehavior(QAbstractItemView::SelectRows);
                v->setModel(new QStandardItemModel(0, 1, v));
                w = v;
                break;
            }
            case res::ControlKind::RichEdit: {
                auto* e = new FocusFramed<QTextEdit>(parent);
                e->setAcceptRichText(true);
                e->setReadOnly(c.style & res::kReadOnly);
                if (!text.isEmpty())
                    e->setPlainText(text);
                w = e;
                break;
            }
        }
        if (!w)
            continue;

        w->setObjectName(QString::number(id));
        placed_.push_back({w, c});
        if (w->focusPolicy() != Qt::NoFocus) {
            // Tab reaches every focusable control on every platform (macOS
            // would leave buttons out), and the focus frame is drawn.
            w->setFocusPolicy((c.style & res::kNoTabStop)
                                  ? Qt::ClickFocus
                                  : Qt::FocusPolicy(w->focusPolicy() | Qt::StrongFocus));
            w->setAttribute(Qt::WA_MacShowFocusRect, true);
        }
        if (c.style & res::kDisabled)
            w->setEnabled(false);
        w->setVisible(!(c.style & res::kHidden));
        if (id != res::kNoId)
            controls_[id] = w;
    }
    PlaceControls();
}

// ---------------------------------------------------------------------------
// Fitting the texts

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
        // characters as the system counts them.
        auto* v = dynamic_cast<const EditValidator*>(e->validator());
        if (!v || v->Limit() > kWholeLimitChars)
            return true;
        const QMargins m = e->textMargins();
        int room = e->contentsRect().width() - m.left() - m.right() - 4;
        if (e->hasFrame())
            room -= 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        return v->Limit() * base.width() <= room;
    }
    return true;
}

void UpdateTips(QWidget* w) {
    if (auto* l = dynamic_cast<TextLabel*>(w)) {
        l->UpdateTip();
    } else if (auto* cb = dynamic_cast<DropList*>(w)) {
        cb->UpdateTip();
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        const int room = ListRoom(lb);
        for (int i = 0; i < lb->count(); ++i) {
            QListWidgetItem* item = lb->item(i);
            item->setToolTip(TextWidth(lb, item->text()) > room ? item->text() : QString());
        }
    }
}

}  // namespace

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

// ---------------------------------------------------------------------------
// Control access

QWidget* ControlHost::Item(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.data();
}

QWidget* ControlHost::Control(int id) const {
    // A host without controls (no such template) has nothing to check against.
    assert((controls_.empty() || controls_.count(id) != 0) && "no control with this id");
    return Item(id);
}

void ControlHost::SetItemText(int id, std::string_view text) {
    QWidget* w = Control(id);
    if (!w)
        return;
    Quiet quiet(*this);
    const QString t = FromStd(text);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setProperty(kRawTextProperty, t);
        l->setText(WithoutPrefixes(t));
        UpdateTips(l);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->setPlainText(t);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(t);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // A drop list shows only its entries: select the matching one.
        cb->setCurrentIndex(cb->findText(t, Qt::MatchFixedString));
    } else {
        w->setWindowTitle(t);
    }
}

std::string ControlHost::GetItemText(int id) const {
    QWidget* w = Control(id);
    if (!w)
        return {};
    if (auto* l = qobject_cast<QLabel*>(w)) {
        QVariant raw = l->property(kRawTextProperty);
        return ToStd(raw.isValid() ? raw.toString() : l->text());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return ToStd(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return ToStd(g->title());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return ToStd(e->text());
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return ToStd(pe->toPlainText());
    if (auto* te = qobject_cast<QTextEdit*>(w))
        return ToStd(te->toPlainText());
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return ToStd(cb->currentText());
    return ToStd(w->windowTitle());
}

void ControlHost::Check(int id, bool on) {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    if (!b || !b->isCheckable())
        return;
    Quiet quiet(*this);
    QButtonGroup* g = b->group();
    // An exclusive group refuses to clear its checked button; the system's
    // BM_SETCHECK does not.
    if (!on && g && g->exclusive()) {
        g->setExclusive(false);
        b->setChecked(false);
        g->setExclusive(true);
    } else {
        b->setChecked(on);
    }
}

bool ControlHost::IsChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b && b->isChecked();
}

void ControlHost::Enable(int id, bool on) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        w->setEnabled(on);
    }
}

bool ControlHost::IsEnabled(int id) const {
    QWidget* w = Control(id);
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void ControlHost::Show(int id, bool on) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        w->setVisible(on);
    }
}

bool ControlHost::IsShown(int id) const {
    QWidget* w = Control(id);
    if (!w)
        return false;
    return w->parentWidget() ? w->isVisibleTo(w->parentWidget()) : w->isVisible();
}

void ControlHost::LimitText(int id, int maxChars) {
    if (auto* e = qobject_cast<QLineEdit*>(Control(id))) {
        if (auto* v = dynamic_cast<EditValidator*>(const_cast<QValidator*>(e->validator())))
            v->SetLimit(maxChars);
    }
}

void ControlHost::Focus(int id) {
    if (QWidget* w = Control(id)) {
        Quiet quiet(*this);
        // The program moves the focus for keys it handles itself (the main
        // window's Tab cycle, an entry sent back to its field). The styles
        // draw a focus frame only in a window marked by a keyboard focus
        // change, which Qt sets for its own Tab alone: mark it here too.
        w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        w->setFocus(Qt::OtherFocusReason);
    }
}

bool ControlHost::HasFocus(int id) const {
    QWidget* w = Control(id);
    return w && (w->hasFocus() || w->window()->focusWidget() == w);
}

// ---------------------------------------------------------------------------
// Lists

void ControlHost::ListReset(int id) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        cb->clear();
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        lb->clear();
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (auto* m = StandardModel(v))
            m->removeRows(0, m->rowCount());
    }
}

int ControlHost::ListAdd(int id, std::string_view text) {
    return ListInsert(id, -1, text);
}

int ControlHost::ListInsert(int id, int index, std::string_view text) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    const QString t = FromStd(text);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index > cb->count())
            index = cb->count();
        const bool none = cb->currentIndex() < 0;
        cb->insertItem(index, t);
        // Qt selects the first entry of an empty box; the system does not.
        if (none)
            cb->setCurrentIndex(-1);
        return index;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index > lb->count())
            index = lb->count();
        lb->insertItem(index, t);
        if (TextWidth(lb, t) > ListRoom(lb))
            lb->item(index)->setToolTip(t);
        return index;
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QStandardItemModel* m = StandardModel(v);
        if (!m)
            return -1;
        if (index < 0 || index > m->rowCount())
            index = m->rowCount();
        m->insertRow(index, new QStandardItem(t));
        return index;
    }
    return -1;
}

void ControlHost::ListDelete(int id, int index) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= cb->count())
            return;
        const bool wasSelected = cb->currentIndex() == index;
        cb->removeItem(index);
        if (wasSelected)
            cb->setCurrentIndex(-1);
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= lb->count())
            return;
        const bool wasSelected = ListSelection(id) == index;
        delete lb->takeItem(index);
        if (wasSelected) {
            lb->clearSelection();
            lb->setCurrentItem(nullptr);
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        QStandardItemModel* m = StandardModel(v);
        if (!m || index < 0 || index >= m->rowCount())
            return;
        const bool wasSelected = ListSelection(id) == index;
        m->removeRow(index);
        if (wasSelected && v->selectionModel()) {
            v->selectionModel()->clearSelection();
            v->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    }
}

int ControlHost::ListCount(int id) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->count();
    if (auto* lb = qobject_cast<QListWidget*>(w))
        return lb->count();
    if (auto* v = qobject_cast<QAbstractItemView*>(w))
        return v->model() ? v->model()->rowCount() : 0;
    return 0;
}

std::string ControlHost::ListText(int id, int index) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        return index >= 0 && index < cb->count() ? ToStd(cb->itemText(index)) : std::string();
    }
    if (auto* lb = qobject_cast<QListWidget*>(w)) {
        QListWidgetItem* item = lb->item(index);
        return item ? ToStd(item->text()) : std::string();
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->model())
            return {};
        QModelIndex mi = v->model()->index(index, 0);
        return mi.isValid() ? ToStd(mi.data().toString()) : std::string();
    }
    return {};
}

void ControlHost::ListSelect(int id, int index) {
    QWidget* w = Control(id);
    Quiet quiet(*this);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        cb->setCurrentIndex(index >= 0 && index < cb->count() ? index : -1);
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (index >= 0 && index < lb->count()) {
            lb->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            lb->scrollToItem(lb->item(index));
        } else {
            lb->clearSelection();
            lb->setCurrentItem(nullptr);
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->model() || !v->selectionModel())
            return;
        QModelIndex mi = v->model()->index(index, 0);
        if (mi.isValid()) {
            v->selectionModel()->setCurrentIndex(
                mi, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            v->scrollTo(mi);
        } else {
            v->selectionModel()->clearSelection();
        }
    }
}

int ControlHost::ListSelection(int id) const {
    QWidget* w = Control(id);
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentIndex();
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        if (!v->selectionModel())
            return -1;
        const QModelIndexList rows = v->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Progress bars

void ControlHost::SetProgressRange(int id, int low, int high) {
    if (auto* p = qobject_cast<QProgressBar*>(Control(id)))
        p->setRange(low, high);
}

void ControlHost::SetProgressPos(int id, int pos) {
    if (auto* p = qobject_cast<QProgressBar*>(Control(id)))
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

int ControlHost::ProgressPos(int id) const {
    auto* p = qobject_cast<QProgressBar*>(Control(id));
    return p ? p->value() : 0;
}

// ---------------------------------------------------------------------------
// TemplateDialog

TemplateDialog::TemplateDialog(const char* templateName, QWidget* parent)
    : QDialog(parent), template_(&Lookup(templateName)) {
    Setup();
}

TemplateDialog::TemplateDialog(const res::DialogTemplate& t, QWidget* parent)
    : QDialog(parent), template_(&t) {
    Setup();
}

void TemplateDialog::Setup() {
    const res::DialogTemplate& t = *template_;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & res::kSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & res::kMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setObjectName(QString::fromUtf8(t.name ? t.name : ""));
    setWindowTitle(QString::fromUtf8(t.caption ? t.caption : ""));
    setFont(TemplateFont(t));
    BuildControls(this, t);
    FitToContents();
}

void TemplateDialog::Initialise() {
    if (initialised_)
        return;
    initialised_ = true;
    OnInitDialog();
    // The lists and limits are there now.
    if (!ended_)
        FitToContents();
}

void TemplateDialog::ShowModeless() {
    Initialise();
    if (!ended_)
        show();
}

void TemplateDialog::OnCommand(int id, int code) {
    if (id == kIdOk)
        EndDialog(1);
    if (id == kIdCancel)
        EndDialog(0);
}

void TemplateDialog::EndDialog(int result) {
    ended_ = true;
    endResult_ = result;
    done(result);
}

void TemplateDialog::reject() {
    OnCommand(kIdCancel, kBnClicked);
}

void TemplateDialog::keyPressEvent(QKeyEvent* e) {
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused && focused->isEnabled()) {
        focused->click();
        return;
    }
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->isDefault()) {
            if (b->isEnabled() && b->isVisibleTo(this))
                b->click();
            return;
        }
    }
    OnCommand(kIdOk, kBnClicked);
}

// ---------------------------------------------------------------------------
// TemplateForm

TemplateForm::TemplateForm(const char* templateName, QWidget* parent)
    : QWidget(parent), template_(&Lookup(templateName)) {
    Setup();
}

TemplateForm::TemplateForm(const res::DialogTemplate& t, QWidget* parent)
    : QWidget(parent), template_(&t) {
    Setup();
}

void TemplateForm::Setup() {
    const res::DialogTemplate& t = *template_;
    setObjectName(QString::fromUtf8(t.name ? t.name : ""));
    setFont(TemplateFont(t));
    BuildControls(this, t);
    FitToContents();
}

}  // namespace velk::qt

// The moc output goes into this object, not the library-wide one.
#include "moc_template_form.cpp"
