// Building a template's controls: one widget per control kind, then what
// every control gets (id, focus policy, start state).

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <functional>

#include "platform/qt/app_icon.h"
#include "platform/qt/control_host.h"
#include "platform/qt/template_widgets.h"

namespace velk::qt {

namespace {

// Raises a notification code for the control being built.
using Notifier = std::function<void(int code)>;

void NotifyOnClick(QAbstractButton* b, const Notifier& notify) {
    // The button is also the context object, so the connection ends with it. The lambda copies
    // notify, because the Notifier in BuildControls lives for one turn of its loop only.
    QObject::connect(b, &QAbstractButton::clicked, b, [notify] { notify(kBnClicked); });
}

// A dialog unit down is an eighth of the base height, so both sides of the wrapping test are eight
// times pixels. With a base height and line spacing of 16, a label 16 units high gives 256 >= 256
// and wraps, while one of 15 units gives 240 and stays on one line.
QWidget* NewLabel(QWidget* parent, const res::ControlTemplate& c, const QString& text,
                  const QFont& font, const QSize& base) {
    auto* l = new TextLabel(parent);
    // Texts from the document may hold '<': never rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(WithoutPrefixes(text));
    // The label now shows the stripped text; NameControls reads the raw one back from this
    // property.
    l->setProperty(kRawTextProperty, text);
    // Wrapping only where the control has room for a second line.
    l->setWordWrap(c.h * base.height() >= 2 * 8 * QFontMetrics(font).lineSpacing());
    Qt::Alignment a = Qt::AlignTop;
    // kRight wins where both style bits are set.
    a |= (c.style & res::kRight)    ? Qt::AlignRight
         : (c.style & res::kCenter) ? Qt::AlignHCenter
                                    : Qt::AlignLeft;
    l->setAlignment(a);
    if (c.style & res::kSunken)
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

QWidget* NewGroupBox(QWidget* parent, const QString& text) {
    auto* g = new QGroupBox(text, parent);
    // AddControl leaves a NoFocus widget's policy alone, so the box stays out of the tab order
    // even without kNoTabStop.
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

QWidget* NewPushButton(QWidget* parent, const res::ControlTemplate& c, const QString& text,
                       const Notifier& notify) {
    auto* b = new QPushButton(text, parent);
    // Enter is handled by TemplateDialog as the system does.
    b->setAutoDefault(false);
    b->setDefault(c.kind == res::ControlKind::DefPushButton);
    NotifyOnClick(b, notify);
    return b;
}

// group: the exclusive group the button joins, made when there is none yet.
QWidget* NewRadioButton(QWidget* parent, const QString& text, QButtonGroup*& group,
                        const Notifier& notify) {
    auto* b = new QRadioButton(text, parent);
    // group refers to radioGroup in BuildControls, so a group made here is the one the next radio
    // button joins, until the loop there sets it back to null. The parent owns it.
    if (!group) {
        group = new QButtonGroup(parent);
        group->setExclusive(true);
    }
    group->addButton(b);
    NotifyOnClick(b, notify);
    return b;
}

QWidget* NewCheckBox(QWidget* parent, const QString& text, const Notifier& notify) {
    auto* b = new QCheckBox(text, parent);
    NotifyOnClick(b, notify);
    return b;
}

QWidget* NewMultilineEdit(QWidget* parent, const res::ControlTemplate& c, const QString& text,
                          const Notifier& notify) {
    auto* e = new QPlainTextEdit(parent);
    e->setPlainText(text);
    e->setReadOnly(c.style & res::kReadOnly);
    e->setVerticalScrollBarPolicy((c.style & res::kVScroll) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    // textChanged also fires when the program sets the text, unlike the textEdited used in
    // NewLineEdit. Connecting after setPlainText keeps the starting text from raising kEnChange.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [notify] { notify(kEnChange); });
    return e;
}

QWidget* NewLineEdit(QWidget* parent, const res::ControlTemplate& c, const QString& text,
                     const Notifier& notify) {
    auto* e = new QLineEdit(text, parent);
    e->setReadOnly(c.style & res::kReadOnly);
    if (c.style & res::kPassword)
        e->setEchoMode(QLineEdit::Password);
    if (c.style & res::kRight)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (c.style & res::kCenter)
        e->setAlignment(Qt::AlignCenter);
    // The limit lives in the validator, not in maxLength, which would cut
    // text the program sets.
    e->setMaxLength(kDefaultEditLimit);
    // TextFits reads the limit back from this validator to see whether a short field shows whole.
    // With another kind of validator in its place it would count the field as fitting at any
    // width.
    e->setValidator(new EditValidator(e, c.style & res::kNumber, !(c.style & res::kAutoHScroll)));
    QObject::connect(e, &QLineEdit::textEdited, e, [notify] { notify(kEnChange); });
    return e;
}

QWidget* NewDropList(QWidget* parent, const QFont& font, const Notifier& notify) {
    auto* cb = new DropList(parent);
    cb->setEditable(false);
    cb->setFont(font);
    // QComboBox emits this for the program's changes too, such as the first entry put into an
    // empty box, so code that fills the list has to hold a Quiet to keep OnCommand from being
    // called.
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb, [notify] { notify(kSelChange); });
    return cb;
}

QWidget* NewListBox(QWidget* parent, const Notifier& notify) {
    auto* lb = new ListBox(parent);
    lb->setSelectionMode(QAbstractItemView::SingleSelection);
    lb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lb->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QObject::connect(lb, &QListWidget::itemSelectionChanged, lb, [notify] { notify(kSelChange); });
    QObject::connect(lb, &QListWidget::itemDoubleClicked, lb, [notify] { notify(kDblClick); });
    return lb;
}

QWidget* NewFrame(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return f;
}

QWidget* NewIcon(QWidget* parent) {
    auto* l = new QLabel(parent);
    // TextFits counts a label with a pixmap as fitting, so the icon does not stretch the dialog.
    l->setPixmap(AppIcon().pixmap(32, 32));
    return l;
}

QWidget* NewProgressBar(QWidget* parent) {
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    // A new QProgressBar has no valid value yet; 0 makes it start as an empty bar within the
    // range.
    p->setValue(0);
    p->setTextVisible(false);
    return p;
}

QWidget* NewListView(QWidget* parent) {
    auto* v = new FocusFramed<QTreeView>(parent);
    v->setRootIsDecorated(false);
    // Lets the view measure one row and use that height for the rest, so rows of differing heights
    // must not be put in it.
    v->setUniformRowHeights(true);
    v->setItemsExpandable(false);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    // setModel does not delete the model it replaces. As a child of the view this one lives until
    // the view goes, even after the owner has set its own.
    v->setModel(new QStandardItemModel(0, 1, v));
    return v;
}

QWidget* NewRichEdit(QWidget* parent, const res::ControlTemplate& c, const QString& text) {
    auto* e = new FocusFramed<QTextEdit>(parent);
    e->setAcceptRichText(true);
    e->setReadOnly(c.style & res::kReadOnly);
    // Plain text, so that a '<' in the template shows as it is although the edit accepts rich
    // text.
    if (!text.isEmpty())
        e->setPlainText(text);
    return e;
}

// Controls whose own text (if any) is not what they are called.
bool NamedByLabel(res::ControlKind kind) {
    switch (kind) {
        case res::ControlKind::Edit:
        case res::ControlKind::DropList:
        case res::ControlKind::ListBox:
        case res::ControlKind::ListView:
        case res::ControlKind::RichEdit:
            return true;
        // Buttons and group boxes carry their own name as text. Progress bars, frames and icons
        // also end here and get no name from NameControls.
        default:
            return false;
    }
}

}  // namespace

QString AccessibleLabelText(const QString& text) {
    QString name = WithoutPrefixes(text).trimmed();
    // Trims again after each colon: "&Size :" becomes "Size :", then "Size". A text of colons
    // alone ends up empty, and NameControls then sets neither name nor buddy.
    while (name.endsWith(u':'))
        name = name.chopped(1).trimmed();
    return name;
}

// A control without a text of its own is called by its label: the static
// text just before it in the template, as the system's accessibility does,
// or the label whose text is the name the template gives. That label
// becomes its buddy.
void ControlHost::NameControls() {
    // Holds the label directly before the current control and nothing older. In the order label
    // "Name:", edit, edit, the first edit is called "Name" and the second gets no name from it.
    QLabel* previous = nullptr;
    for (const Placed& p : placed_) {
        const res::ControlTemplate& c = p.control;
        QWidget* w = p.widget;
        if (w && NamedByLabel(c.kind)) {
            QLabel* label = nullptr;
            QString name;
            // The template's name is used even if no label bears it; the label just before then
            // still becomes the buddy. The search covers labels placed later too, and the last
            // match wins.
            if (c.name) {
                name = QString::fromUtf8(c.name);
                for (const Placed& l : placed_)
                    if (l.control.kind == res::ControlKind::Label && l.control.text &&
                        AccessibleLabelText(QString::fromUtf8(l.control.text)) == name)
                        label = qobject_cast<QLabel*>(l.widget.data());
                if (!label)
                    label = previous;
            } else if (previous) {
                label = previous;
                // AccessibleLabelText strips the prefixes itself, so it is given the raw text and
                // not the label's already stripped one.
                name = AccessibleLabelText(label->property(kRawTextProperty).toString());
            }
            if (!name.isEmpty())
                w->setAccessibleName(name);
            // A label has one buddy, so where two controls find the same label the later one keeps
            // it.
            if (label && !name.isEmpty())
                label->setBuddy(w);
        }
        previous = c.kind == res::ControlKind::Label && c.text && *c.text ? qobject_cast<QLabel*>(w)
                                                                          : nullptr;
    }
}

void ControlHost::Notify(int id, int code) {
    // building_ is a count, so nested Quiet scopes hold notifications off until the outermost
    // ends. What arrives meanwhile is dropped, not kept for later.
    if (building_ == 0)
        OnCommand(id, code);
}

void ControlHost::BuildControls(QWidget* parent, const res::DialogTemplate& t) {
    // Held until the function returns, so signals sent while the widgets are filled, named and
    // placed do not reach OnCommand.
    Quiet quiet(*this);
    const QFont font = TemplateFont(t);
    host_ = parent;
    // Only the address is kept, and PlaceControls reads the size through it on later calls such as
    // FitToContents, so the template must outlive its use by this host.
    hostTemplate_ = &t;
    // Needed before the loop, since NewLabel decides on wrapping from base_; PlaceControls scales
    // by base_ and stretch_ at the end.
    base_ = DialogBaseUnits(font);
    stretch_ = 100;
    // For a radio button with kGroup, a plain one, a label and another radio button, the first two
    // share a group and the last gets a new one.
    QButtonGroup* radioGroup = nullptr;

    for (const res::ControlTemplate& c : t.controls) {
        const int id = c.id;
        const QString text = QString::fromUtf8(c.text ? c.text : "");
        // Takes the id by value, as it outlives this turn of the loop. It also holds this, so the
        // widgets must not signal once the host is gone.
        const Notifier notify = [this, id](int code) { Notify(id, code); };

        // A radio group runs from a kGroup control to the next kGroup or
        // non-radio control.
        if (c.kind != res::ControlKind::RadioButton || (c.style & res::kGroup))
            radioGroup = nullptr;

        QWidget* w = nullptr;
        switch (c.kind) {
            case res::ControlKind::Label:
                w = NewLabel(parent, c, text, font, base_);
                break;
            case res::ControlKind::GroupBox:
                w = NewGroupBox(parent, text);
                break;
            case res::ControlKind::PushButton:
            case res::ControlKind::DefPushButton:
                w = NewPushButton(parent, c, text, notify);
                break;
            case res::ControlKind::RadioButton:
                w = NewRadioButton(parent, text, radioGroup, notify);
                break;
            case res::ControlKind::CheckBox:
                w = NewCheckBox(parent, text, notify);
                break;
            case res::ControlKind::Edit:
                w = (c.style & res::kMultiline) ? NewMultilineEdit(parent, c, text, notify)
                                                : NewLineEdit(parent, c, text, notify);
                break;
            case res::ControlKind::DropList:
                w = NewDropList(parent, font, notify);
                break;
            case res::ControlKind::ListBox:
                w = NewListBox(parent, notify);
                break;
            case res::ControlKind::Frame:
                w = NewFrame(parent);
                break;
            case res::ControlKind::Icon:
                w = NewIcon(parent);
                break;
            case res::ControlKind::ProgressBar:
                w = NewProgressBar(parent);
                break;
            case res::ControlKind::ListView:
                w = NewListView(parent);
                break;
            case res::ControlKind::RichEdit:
                w = NewRichEdit(parent, c, text);
                break;
        }
        // A kind without a case leaves w null and is passed over: neither placed nor reachable by
        // id.
        if (w)
            AddControl(w, c);
    }
    // Has to wait for the whole loop, because a control may be named after a label that comes
    // later in the template.
    NameControls();
    PlaceControls();
}

void ControlHost::AddControl(QWidget* w, const res::ControlTemplate& c) {
    w->setObjectName(QString::number(c.id));
    // Keeps a copy of the template entry beside the widget, in template order, which NameControls
    // relies on to find the label before a control.
    placed_.push_back({w, c});
    // Widgets that take no focus, such as plain labels and frames, keep that whatever their style
    // says. With kNoTabStop a focusable one can still be clicked into, but Tab passes it by.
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
    // Set both ways, because a child added to a parent already on screen stays hidden until it is
    // shown.
    w->setVisible(!(c.style & res::kHidden));
    // Several controls may carry kNoId, so they are left out of the map and reached through
    // placed_ alone. If another id occurs twice, the later control takes the entry, while both are
    // still placed.
    if (c.id != res::kNoId)
        controls_[c.id] = w;
}

}  // namespace velk::qt
