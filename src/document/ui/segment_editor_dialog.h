#pragma once

// The frame segment editor ("SgEditor"): edits one frame of the working image.

#include <QWidget>
#include <array>

#include "document/document_state.h"
#include "document/frame_record.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"
#include "res/control_ids.h"

namespace velk {

class SgEditorDialog : public qt::TemplateDialog {
    Q_OBJECT
  public:
    SgEditorDialog(qt::GuiShell& shell, DocumentState& doc, QWidget* owner, int frameIndex);

    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

    int FrameIndex() const { return frameIndex_; }
    EditorBccState& BccState() { return bcc_; }

  private:
    void ApplyTypeLayout(int s, int listIndex);
    void UpdateImmediateResponseVisibility();
    void OnBccSetting();
    void OnOk();

    qt::GuiShell& shell_;
    DocumentState& doc_;
    int frameIndex_;
    EditorBccState bcc_;
};

// Runs "SgEditor" on frame frameIndex (0..63) of the working image.
int RunSegmentEditor(qt::GuiShell& shell, DocumentState& doc, QWidget* owner, int frameIndex);

}  // namespace velk
