/*
 * Lists the linter's findings on the working image and opens the segment editor on the frame of a
 * chosen one. Row i of the list is findings_[i]; Refresh rebuilds both together, which is how a
 * selected row leads back to its frame. It runs when the dialog opens and again after each edit,
 * so the summary and the edit button follow the image as it then stands.
 */
#include "app/check_frames_dialog.h"

#include <QListWidget>
#include <optional>
#include <set>
#include <utility>

#include "document/ui/segment_editor_dialog.h"
#include "res/control_ids.h"

namespace velk {

using namespace check_frames_id;

CheckFramesDialog::CheckFramesDialog(qt::GuiShell& gui, DocumentState& doc, QWidget* parent,
                                     std::function<void(int)> edited)
    : qt::TemplateDialog("CHECKFRAMES", parent), gui_(gui), doc_(doc), edited_(std::move(edited)) {}

void CheckFramesDialog::OnInitDialog() {
    // A finding is one sentence, often longer than the list is wide: it
    // wraps onto as many lines as it takes, never cut.
    if (auto* list = ItemAs<QListWidget>(kFindings)) {
        list->setWordWrap(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setUniformItemSizes(false);
        list->setResizeMode(QListView::Adjust);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    Refresh();
    Focus(findings_.empty() ? kClose : kFindings);
}

void CheckFramesDialog::Refresh() {
    // Taken before the list is emptied, and put back by row number within the new length: with row
    // 4 selected and 3 findings left, row 2 is selected; a negative row (no selection) becomes row
    // 0.
    const int selected = ListSelection(kFindings);
    const Image& image = doc_.document.working;
    findings_.clear();
    // A file shorter or longer than a frame file, as it was opened.
    if (doc_.documentRead.exists)
        if (std::optional<LintFinding> whole = LintFileSize(doc_.documentRead.size))
            findings_.push_back(*whole);
    for (LintFinding& f : LintDocument(image))
        findings_.push_back(std::move(f));
    ListReset(kFindings);
    for (const LintFinding& f : findings_)
        ListAdd(kFindings, LintLine(image, f));
    SetItemText(kSummary, CheckFramesSummary(findings_));
    Enable(kEdit, !findings_.empty());
    if (!findings_.empty())
        ListSelect(kFindings,
                   std::min<int>(std::max(selected, 0), static_cast<int>(findings_.size()) - 1));
}

void CheckFramesDialog::EditSelected() {
    const int row = ListSelection(kFindings);
    if (row < 0 || row >= static_cast<int>(findings_.size()))
        return;
    const int frame = findings_[static_cast<size_t>(row)].frame;
    if (frame == kLintFile)
        return;  // no frame to edit
    // The frame number was copied out of findings_, so it stays good when Refresh rebuilds that
    // list. The editor's result is not looked at: edited_ is told of the frame even if nothing in
    // it changed.
    RunSegmentEditor(gui_, doc_, this, frame);
    if (edited_)
        edited_(frame);
    Refresh();
}

void CheckFramesDialog::OnCommand(int id, int code) {
    switch (id) {
        case kFindings:
            if (code == qt::kDblClick)
                EditSelected();
            break;
        case kEdit:
            EditSelected();
            break;
        case kClose:
        case qt::kIdCancel:
            EndDialog(0);
            break;
        default:
            break;
    }
}

std::string CheckFramesSummary(const std::vector<LintFinding>& findings) {
    if (findings.empty())
        return "No finding: nothing in the frames stands in the way of a module.";
    // The set counts a frame once however many findings it has: findings in frames 2, 2 and 5 read
    // "3 findings in 2 frames". A finding about the file itself adds to the first number only.
    std::set<int> frames;
    for (const LintFinding& f : findings)
        if (f.frame != kLintFile)
            frames.insert(f.frame);
    const size_t n = findings.size();
    if (frames.empty())
        return n == 1 ? "1 finding, about the file itself."
                      : std::to_string(n) + " findings, about the file itself.";
    return std::to_string(n) + (n == 1 ? " finding" : " findings") + " in " +
           std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") +
           ". Double-click one to edit its frame.";
}

int RunCheckFramesDialog(qt::GuiShell& gui, DocumentState& doc, QWidget* owner,
                         std::function<void(int)> edited) {
    CheckFramesDialog dialog(gui, doc, owner, std::move(edited));
    return gui.RunModal(dialog);
}

}  // namespace velk
