#pragma once

// Id-addressed access to the controls built from a dialog template of res/,
// the way the dialog procedures of the system expect.

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/dialog_units.h"
#include "res/dialog_template.h"

namespace velk::qt {

// Notification codes carried by OnCommand.
inline constexpr int kBnClicked = 0;
inline constexpr int kSelChange = 1;  // CBN_SELCHANGE / LBN_SELCHANGE
inline constexpr int kDblClick = 2;   // LBN_DBLCLK
inline constexpr int kEnChange = 0x300;

// Standard command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// FitToContents: how far the units may stretch across, and the longest
// edit limit shown whole.
inline constexpr int kMaxStretch = 160;      // percent
inline constexpr int kWholeLimitChars = 20;  // edits up to this limit show it whole

// A label's text as a control's name: no '&' prefixes, no trailing ':'.
QString AccessibleLabelText(const QString& text);

// Id-addressed access to the controls of a template.
//
// Control kinds become: Label QLabel, GroupBox QGroupBox, PushButton and
// DefPushButton QPushButton, RadioButton QRadioButton (one exclusive
// QButtonGroup per group), CheckBox QCheckBox, Edit QLineEdit (QPlainTextEdit
// when kMultiline), DropList a non-editable QComboBox, ListBox a single
// selection QListWidget, Frame QFrame, Icon QLabel with the application icon,
// ProgressBar QProgressBar, ListView QTreeView (report mode, a
// QStandardItemModel until the owner sets its own), RichEdit QTextEdit.
// Every widget's objectName is its id in decimal ("-1" for kNoId).
class ControlHost {
  public:
    virtual ~ControlHost() = default;

    QWidget* Item(int id) const;  // nullptr when no control has the id
    template <class W>
    W* ItemAs(int id) const {
        return qobject_cast<W*>(Item(id));
    }

    void SetItemText(int id, std::string_view text);
    std::string GetItemText(int id) const;
    void Check(int id, bool on);
    bool IsChecked(int id) const;
    void Enable(int id, bool on);
    bool IsEnabled(int id) const;  // the control's own enabled flag
    void Show(int id, bool on);
    bool IsShown(int id) const;  // the control's own visibility flag
    // Edits: at most maxChars may be typed (0: the default limit). Like the
    // system's edit control, text already there or set by SetItemText is kept.
    void LimitText(int id, int maxChars);
    void Focus(int id);
    bool HasFocus(int id) const;  // the focus control of the control's window

    // Drop-down lists, list boxes and list views (rows, first column).
    // Adding to a list keeps its selection (none stays none); deleting the
    // selected entry leaves no selection.
    void ListReset(int id);
    int ListAdd(int id, std::string_view text);  // index of the new entry, -1 on error
    int ListInsert(int id, int index, std::string_view text);  // index -1: at the end
    void ListDelete(int id, int index);
    int ListCount(int id) const;
    std::string ListText(int id, int index) const;
    void ListSelect(int id, int index);  // -1: no selection
    int ListSelection(int id) const;     // -1 when none

    // Progress bars.
    void SetProgressRange(int id, int low, int high);
    void SetProgressPos(int id, int pos);
    int ProgressPos(int id) const;

    // Places the controls again so that every text shows whole: the
    // template's dialog units are stretched across, from the system's units
    // up to kMaxStretch, until each static text, button, drop-down entry and
    // short edit (a limit of up to kWholeLimitChars) fits its control; the host
    // gets the template's size in the same units. Texts that still do not
    // fit are elided with "…" and show whole as a tool tip. Dialogs call it
    // after OnInitDialog, the main window after filling its panel.
    void FitToContents();
    // Pixels per 100 dialog units across and down, as FitToContents chose.
    QSize UnitsPer100() const;

    // Called for every notification of a control (button click, selection
    // change, double click, edit change). Programmatic changes made through
    // this class do not notify.
    virtual void OnCommand(int id, int code) {}

  protected:
    // Creates the template's controls as children of parent, positions them
    // in dialog units of the template's font, and connects their signals.
    void BuildControls(QWidget* parent, const res::DialogTemplate& t);

    // Positions the controls and sizes the host in the current units.
    void PlaceControls();

    // Gives a control built for the template its id, focus policy and start
    // state, and keeps it for placing and for the access by id.
    void AddControl(QWidget* w, const res::ControlTemplate& c);

    // Labels beside a field level with its text; every label with room
    // for its glyphs above and below the line.
    void AlignLabels();

    // Accessible names and label buddies of the controls built.
    void NameControls();

    // Raises OnCommand unless notifications are suppressed.
    void Notify(int id, int code);

    // The control of an id for the access functions. In a debug build an id
    // the template does not have (a typing slip between a template and its
    // dialog) stops here; a release build treats it as Item does.
    QWidget* Control(int id) const;

    std::map<int, QPointer<QWidget>> controls_;  // null once a control is deleted
    struct Placed {
        QPointer<QWidget> widget;
        res::ControlTemplate control;
    };
    std::vector<Placed> placed_;  // every control, addressed or not
    QPointer<QWidget> host_;
    const res::DialogTemplate* hostTemplate_ = nullptr;
    QSize base_{1, 1};   // the system's dialog base units of the font
    int stretch_ = 100;  // percent across
    int building_ = 0;   // suppresses notifications while set

    // Holds notifications off for its lifetime.
    struct Quiet {
        explicit Quiet(ControlHost& h) : host(h) { ++host.building_; }
        ~Quiet() { --host.building_; }
        ControlHost& host;
    };
};

}  // namespace velk::qt
