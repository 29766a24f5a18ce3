#include "support/gui/scripted_gui_shell.h"

namespace velk::test {

int ScriptedGuiShell::RunModal(qt::TemplateDialog& dialog) {
    dialogNames.emplace_back(dialog.Template().name ? dialog.Template().name : "");
    dialog.BeginModal();
    dialog.Initialise();
    // Ended in its initialisation: the user never saw it.
    if (dialog.HasEnded())
        return dialog.EndResult();

    int result = 0;
    if (dialogs.empty()) {
        ++unscripted;
        dialog.OnCommand(qt::kIdCancel, qt::kBnClicked);
    } else {
        // Taken off the queue first, so nested dialogs get the next handler.
        Handler h = std::move(dialogs.front());
        dialogs.pop_front();
        result = h(dialog);
    }
    return dialog.HasEnded() ? dialog.EndResult() : result;
}

}  // namespace velk::test
