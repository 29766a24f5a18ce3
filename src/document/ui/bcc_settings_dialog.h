#pragma once

// "BCCSETTINGS": the block check rule, range, mask and data type of the
// frame open in the segment editor.

#include <QWidget>

#include "document/document_state.h"
#include "document/frame_record.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class BccSettingsDialog : public qt::TemplateDialog {
    Q_OBJECT
  public:
    // state is changed only when OK accepts the fields.
    BccSettingsDialog(qt::GuiShell& shell, DocumentState& doc, EditorBccState& state,
                      QWidget* owner);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    void OnRuleButton(int rule);
    void OnOk();

    qt::GuiShell& shell_;
    DocumentState& doc_;
    EditorBccState& state_;
};

int RunBccSettings(qt::GuiShell& shell, DocumentState& doc, EditorBccState& state, QWidget* owner);

}  // namespace velk
