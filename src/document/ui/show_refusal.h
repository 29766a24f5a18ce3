#pragma once

// A check's refusal shown as the editor's dialogs show it: the message box,
// owned by the dialog (none for a silent refusal), then the focus.

#include "document/refusal.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

namespace velk {

inline void ShowRefusal(qt::GuiShell& shell, qt::TemplateDialog& dialog, const Refusal& r) {
    if (!r.Silent())
        shell.Message(dialog.Ref(), r.Message());
    if (r.focus != 0)
        dialog.Focus(r.focus);
}

}  // namespace velk
