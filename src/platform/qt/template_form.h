#pragma once

// Builds Qt widgets from a dialog template of res/ and gives access to the
// controls by their ids, the way the dialog procedures of the system expect.

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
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
    QSize base_{1, 1};    // the system's dialog base units of the font
    int stretch_ = 100;   // percent across
    int building_ = 0;                           // suppresses notifications while set

    // Holds notifications off for its lifetime.
    struct Quiet {
        explicit Quiet(ControlHost& h) : host(h) { ++host.building_; }
        ~Quiet() { --host.building_; }
        ControlHost& host;
    };
};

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

inline constexpr int kMaxStretch = 160;      // percent
inline constexpr int kWholeLimitChars = 20;  // edits up to this limit show it whole

// A modal (or modeless) dialog built from a named template.
class TemplateDialog : public QDialog, public ControlHost {
    Q_OBJECT
  public:
    // An unknown name gives an empty dialog (and a warning in the log).
    TemplateDialog(const char* templateName, QWidget* parent);
    TemplateDialog(const res::DialogTemplate& t, QWidget* parent);

    const res::DialogTemplate& Template() const { return *template_; }

    // Runs once, after the controls exist and before the dialog is shown.
    virtual void OnInitDialog() {}
    // Default: OK (1) ends with 1, Cancel (2) with 0.
    void OnCommand(int id, int code) override;

    void EndDialog(int result);
    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }

    // Calls OnInitDialog once; RunModal and the modeless show do it first.
    void Initialise();

    // For shells: forget an earlier end before a run; whether EndDialog was
    // called since, and with what.
    void BeginModal() { ended_ = false; }
    bool HasEnded() const { return ended_; }
    int EndResult() const { return endResult_; }

    // Initialise, then show without blocking.
    void ShowModeless();

  protected:
    void reject() override;  // Esc and the close box: the Cancel command (2)
    // Enter: the focused push button, else the default push button, else the
    // OK command, as the system's dialog manager does.
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Setup();

    const res::DialogTemplate* template_;
    bool initialised_ = false;
    bool ended_ = false;
    int endResult_ = 0;
};

// A plain widget built from a template, e.g. the main window's panel
// ("FrEditor"). Commands go to OnCommand, which by default calls the handler.
class TemplateForm : public QWidget, public ControlHost {
    Q_OBJECT
  public:
    using CommandHandler = std::function<void(int id, int code)>;

    TemplateForm(const char* templateName, QWidget* parent = nullptr);
    TemplateForm(const res::DialogTemplate& t, QWidget* parent = nullptr);

    const res::DialogTemplate& Template() const { return *template_; }
    void SetCommandHandler(CommandHandler h) { handler_ = std::move(h); }
    void OnCommand(int id, int code) override {
        if (handler_)
            handler_(id, code);
    }
    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }

  private:
    void Setup();

    const res::DialogTemplate* template_;
    CommandHandler handler_;
};

}  // namespace velk::qt
