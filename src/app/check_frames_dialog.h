#pragma once

// File > Check Frames: the findings of the frame linter on the working
// image, one a line as velk-frame lint prints them. Double-click (or Edit
// Frame) opens the segment editor on the finding's frame; the list is made
// again when it closes.

#include <QWidget>
#include <functional>
#include <vector>

#include "document/document_state.h"
#include "frames/frame_lint.h"
#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"

namespace velk {

class CheckFramesDialog : public qt::TemplateDialog {
    Q_OBJECT
  public:
    // edited: the frame list's line of a frame the segment editor had open.
    CheckFramesDialog(qt::GuiShell& gui, DocumentState& doc, QWidget* parent,
                      std::function<void(int frame)> edited);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

    const std::vector<LintFinding>& Findings() const { return findings_; }

  private:
    void Refresh();
    void EditSelected();

    qt::GuiShell& gui_;
    DocumentState& doc_;
    std::function<void(int)> edited_;
    std::vector<LintFinding> findings_;
};

// "No finding: ..." or "3 findings in 2 frames. ..."
std::string CheckFramesSummary(const std::vector<LintFinding>& findings);

int RunCheckFramesDialog(qt::GuiShell& gui, DocumentState& doc, QWidget* owner,
                         std::function<void(int frame)> edited);

}  // namespace velk
