#pragma once

// The widgets a template's controls become where Qt's own do not behave as
// the system's controls do, and the text helpers the control host shares.
// Internal to platform/qt.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QValidator>
#include <string>
#include <string_view>

class QAbstractItemView;
class QStandardItemModel;

namespace velk::qt {

// Raw text of a static control, with its & prefixes (the label shows them
// resolved).
inline constexpr const char* kRawTextProperty = "velkText";
inline constexpr int kDefaultEditLimit = 32767;

QString FromStd(std::string_view s);
std::string ToStd(const QString& s);

// "&Port" shows as "Port" with an underline on the system; a label without
// a buddy would show the &, so resolve the prefixes for display.
QString WithoutPrefixes(const QString& text);

int TextWidth(const QWidget* w, const QString& text);
// Width a list box's lines have for their text.
int ListRoom(const QListWidget* lb);
QStandardItemModel* StandardModel(QAbstractItemView* v);

// What the user may type into an edit: digits only (kNumber), at most the
// limit, and (without kAutoHScroll) no more than fits the control's width.
// Only growth is refused, so text set by the program and longer than the
// limit can still be shortened.
class EditValidator : public QValidator {
  public:
    EditValidator(QLineEdit* edit, bool digitsOnly, bool fitWidth);

    void SetLimit(int limit) { limit_ = limit > 0 ? limit : kDefaultEditLimit; }
    int Limit() const { return limit_; }

    State validate(QString& input, int&) const override;

  private:
    bool Fits(const QString& s) const;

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

    bool Elided() const;
    void UpdateTip() { setToolTip(Elided() ? text() : QString()); }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

// A drop-down list whose closed box ends a too long entry in "…" and shows
// it whole as the tool tip.
class DropList : public QComboBox {
  public:
    explicit DropList(QWidget* parent);

    // Width of the closed box's text.
    int Room() const;
    void UpdateTip();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
};

// A list box with the focus and no current entry shows the focus frame on
// its first line, as the system's list box shows its caret; Qt's list would
// draw nothing, leaving the user no sign of where the keys act.
class ListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* e) override;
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

// Tool tips with the whole text where a control's text is cut short.
void UpdateTips(QWidget* w);

}  // namespace velk::qt
