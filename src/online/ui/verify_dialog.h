#pragma once

// Online > Verify: the "COMMREAD" dialog in a third form. It reads the
// document's channel back from the chosen slot into memory and shows the
// fields that differ in the "VERIFYRESULT" dialog. The document is not
// changed.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "online/ui/read_write_dialog.h"
#include "online/verify.h"
#include "platform/qt/template_form.h"

namespace velk {

// Lines naming the fields that differ; empty when none does.
using VerifyComparison = std::function<std::vector<std::string>(const VerifyImages&)>;

class VerifyDialog : public CommReadDialogBase {
  public:
    VerifyDialog(qt::GuiShell& gui, LinkSession& link, DocumentState& doc, OnlineChoices& choices,
                 QWidget* parent, VerifyComparison compare);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    qt::GuiShell& gui_;
    VerifyComparison compare_;
};

// The result: a summary line and the differing fields, one a line.
class VerifyResultDialog : public qt::TemplateDialog {
  public:
    VerifyResultDialog(QWidget* parent, std::string summary, std::vector<std::string> lines);
    void OnInitDialog() override;
    void OnCommand(int id, int code) override;

  private:
    std::string summary_;
    std::vector<std::string> lines_;
};

// The summary line of a result.
std::string VerifySummaryText(int slot, int channel, int option, size_t differences);

int RunVerifyDialog(qt::GuiShell& shell, LinkSession& link, DocumentState& doc,
                    OnlineChoices& choices, QWidget* owner, VerifyComparison compare);

}  // namespace velk
