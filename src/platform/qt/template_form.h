#pragma once

// Builds Qt widgets from a dialog template of res/ and gives access to the
// controls by their ids, the way the dialog procedures of the system expect.

#include <QDialog>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "res/dialog_template.h"

namespace velk::qt {

// Notification codes carried by OnCommand.
inline constexpr int kBnClicked = 0;
inline constexpr int kSelChange = 1;   // CBN_SELCHANGE / LBN_SELCHANGE
inline constexpr int kDblClick = 2;    // LBN_DBLCLK
inline constexpr int kEnChange = 0x300;

// Id-addressed access to the controls of a template.
class ControlHost {
public:
    virtual ~ControlHost() = default;

    QWidget* Item(int id) const;  // nullptr when no control has the id

    void SetItemText(int id, std::string_view text);
    std::string GetItemText(int id) const;
    void Check(int id, bool on);
    bool IsChecked(int id) const;
    void Enable(int id, bool on);
    bool IsEnabled(int id) const;
    void Show(int id, bool on);
    bool IsShown(int id) const;  // the control's own visibility flag
    void LimitText(int id, int maxChars);
    void Focus(int id);
    bool HasFocus(int id) const;

    // Drop-down lists and list boxes.
    void ListReset(int id);
    int ListAdd(int id, std::string_view text);
    int ListInsert(int id, int index, std::string_view text);
    void ListDelete(int id, int index);
    int ListCount(int id) const;
    std::string ListText(int id, int index) const;
    void ListSelect(int id, int index);  // -1: no selection
    int ListSelection(int id) const;     // -1 when none

    // Called for every notification of a control (button click, selection
    // change, double click, edit change). Programmatic changes made through
    // this class do not notify.
    virtual void OnCommand(int id, int code) {}

protected:
    // Creates the template's controls as children of parent, positions them
    // in dialog units of the template's font, and connects their signals.
    void BuildControls(QWidget* parent, const res::DialogTemplate& t);

    std::map<int, QWidget*> controls_;
    int building_ = 0;  // suppresses notifications while set
};

// Dialog-unit conversion of a template's font, as the system does it:
// x * averageCharWidth / 4, y * charHeight / 8.
QSize DialogUnitsToPixels(const QFont& font, int w, int h);

// A modal (or modeless) dialog built from a named template.
class TemplateDialog : public QDialog, public ControlHost {
    Q_OBJECT
public:
    TemplateDialog(const char* templateName, QWidget* parent);

    const res::DialogTemplate& Template() const { return *template_; }

    // Runs once, after the controls exist and before the dialog is shown.
    virtual void OnInitDialog() {}
    // Default: OK (1) ends with 1, Cancel (2) with 0.
    void OnCommand(int id, int code) override;

    void EndDialog(int result);
    platform::WindowRef Ref() { return static_cast<QWidget*>(this); }

    // Calls OnInitDialog once; RunModal and the modeless show do it first.
    void Initialise();

protected:
    void reject() override;  // Esc and the close box: the Cancel command (2)

private:
    const res::DialogTemplate* template_;
    bool initialised_ = false;
};

}  // namespace velk::qt
