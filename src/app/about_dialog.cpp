/*
 * Builds the AboutBox dialog on the stack and runs it modally.
 */
#include "app/about_dialog.h"

#include "platform/qt/template_form.h"

namespace velk {

int RunAboutBox(qt::GuiShell& gui, QWidget* owner) {
    qt::TemplateDialog about("AboutBox", owner);
    return gui.RunModal(about);
}

}  // namespace velk
