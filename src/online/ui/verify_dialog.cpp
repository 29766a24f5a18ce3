#include "online/ui/verify_dialog.h"

#include <utility>

#include "online/read_write.h"
#include "res/control_ids.h"

namespace velk {

using namespace commread;

VerifyDialog::VerifyDialog(qt::GuiShell& gui, LinkSession& link, DocumentState& doc,
                           OnlineChoices& choices, QWidget* parent, VerifyComparison compare)
    : CommReadDialogBase(link, doc, parent, "Verify", choices.verifyTarget),
      gui_(gui),
      compare_(std::move(compare)) {}

void VerifyDialog::OnInitDialog() {
    CommReadDialogBase::OnInitDialog();
    FixChannelToDocument();
}

void VerifyDialog::OnCommand(int id, int code) {
    (void)code;
    switch (id) {
        case kAction: {
            if (!TakeTarget() || target_.option == kOptionNone)
                return;
            target_.channel = doc_.document.working.U16(doc::kChannel);
            ModuleChannelData module;
            if (!ReadModuleChannel(link_, Ref(), target_, module))
                return;  // the engine showed why
            VerifyImages images;
            if (!MakeVerifyImages(doc_.document.working, module, link_.shell, Ref(), images))
                return;
            std::vector<std::string> lines = compare_(images);
            std::string summary =
                VerifySummaryText(target_.slot, target_.channel, target_.option, lines.size());
            VerifyResultDialog result(this, std::move(summary), std::move(lines));
            gui_.RunModal(result);
            break;
        }
        case kClose:
        case 2:
            EndDialog(0);
            break;
        default:
            break;
    }
}

VerifyResultDialog::VerifyResultDialog(QWidget* parent, std::string summary,
                                       std::vector<std::string> lines)
    : qt::TemplateDialog("VERIFYRESULT", parent),
      summary_(std::move(summary)),
      lines_(std::move(lines)) {}

void VerifyResultDialog::OnInitDialog() {
    SetItemText(verify_id::kSummary, summary_);
    ListReset(verify_id::kDifferences);
    for (const std::string& line : lines_)
        ListAdd(verify_id::kDifferences, line);
    // With no differences the empty list is hidden and the summary stands alone.
    Show(verify_id::kDifferences, !lines_.empty());
    Focus(verify_id::kClose);
}

void VerifyResultDialog::OnCommand(int id, int code) {
    (void)code;
    if (id == verify_id::kClose || id == 2)
        EndDialog(id);
}

std::string VerifySummaryText(int slot, int channel, int option, size_t differences) {
    // Any option other than the two single ones reads as both parts; OnCommand has already sorted
    // out kOptionNone.
    const char* what = option == kOptionBasicParameters ? "basic parameters"
                       : option == kOptionFrames        ? "frames"
                                                        : "basic parameters and frames";
    // Slot 3, channel 232, frames and one difference give "The frames of RS 232 in link 3 differ
    // from the document in 1 field:".
    std::string text = std::string("The ") + what + " of RS " + std::to_string(channel) +
                       " in link " + std::to_string(slot) + " ";
    if (differences == 0)
        return text + "are as the document defines them.";
    return text + "differ from the document in " + std::to_string(differences) +
           (differences == 1 ? " field:" : " fields:");
}

int RunVerifyDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                    OnlineChoices& choices, QWidget* owner, VerifyComparison compare) {
    VerifyDialog dialog(shell, link, doc, choices, owner, std::move(compare));
    return shell.RunModal(dialog);
}

}  // namespace velk
