#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velk::res {

// Control id of a control that is never addressed (IDC_STATIC).
inline constexpr int kNoId = -1;

enum class ControlKind {
    Label,  // static text
    GroupBox,
    PushButton,
    DefPushButton,  // the default push button
    RadioButton,    // auto radio button
    CheckBox,       // auto check box
    Edit,
    DropList,  // drop-down list without an edit field
    ListBox,
    Frame,  // gray frame (etched border)
    Icon,   // the application icon
    ProgressBar,
    ListView,  // report-mode list view
    RichEdit,
};

// Window styles of a control, as the templates use them.
enum Style : uint32_t {
    kHidden = 1u << 0,       // not WS_VISIBLE
    kDisabled = 1u << 1,     // WS_DISABLED
    kGroup = 1u << 2,        // WS_GROUP: starts a new radio group
    kNoTabStop = 1u << 3,    // not WS_TABSTOP
    kRight = 1u << 4,        // right-aligned text
    kCenter = 1u << 5,       // centered text
    kAutoHScroll = 1u << 6,  // edit scrolls horizontally
    kNumber = 1u << 7,       // edit takes digits only
    kMultiline = 1u << 8,
    kReadOnly = 1u << 9,
    kNotify = 1u << 10,  // list box sends selection and double-click notifications
    kVScroll = 1u << 11,
    kPassword = 1u << 12,
    kSunken = 1u << 13,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, w, h;  // dialog units
    uint32_t style = 0;
    // What assistive tools call a control without a text of its own, where
    // the static text just before it is not its label; nullptr: that label.
    const char* name = nullptr;
};

// Styles of the dialog itself.
enum DialogStyle : uint32_t {
    kSysMenu = 1u << 0,
    kMinimizeBox = 1u << 1,
    kModalFrame = 1u << 2,
};

struct DialogTemplate {
    const char* name;  // "FrEditor", "SgEditor", "COMMREAD"...
    const char* caption;
    int w, h;      // dialog units
    int fontSize;  // points
    const char* fontName;
    uint32_t style;
    std::span<const ControlTemplate> controls;
};

// Resource names (templates, menus, accelerator tables) match without regard
// to case.
bool SameResourceName(std::string_view a, std::string_view b);

// nullptr when no template has that name.
const DialogTemplate* FindDialogTemplate(std::string_view name);

}  // namespace velk::res
