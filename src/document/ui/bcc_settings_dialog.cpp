/*
 * Runs the block check settings as a modal dialog over the caller's EditorBccState. Opening copies
 * the state into the controls, rule buttons then adjust which of them are usable, and OK passes
 * the input through AcceptBccSettings before the state is replaced. The last rule button is kept
 * in the shared DocumentState, because the range text depends on which rule was left.
 */
#include "document/ui/bcc_settings_dialog.h"

#include "document/frame_checks.h"
#include "document/notation.h"
#include "document/ui/show_refusal.h"

namespace velk {

namespace {

constexpr const char* kComplementEntries[] = {"NONE", "1's COMP", "2's COMP"};

}  // namespace

BccSettingsDialog::BccSettingsDialog(qt::GuiShell& shell, DocumentState& doc, EditorBccState& state,
                                     QWidget* owner)
    : qt::TemplateDialog("BCCSETTINGS", owner), shell_(shell), doc_(doc), state_(state) {}

void BccSettingsDialog::OnInitDialog() {
    using namespace bccdlg;
    const int rule = state_.rule;
    if (rule >= 1 && rule <= 8) {
        Check(RuleButtonId(rule), true);
        // Recorded at opening, so the first click is compared with the rule on display.
        doc_.bccLastRuleButton = RuleButtonId(rule);
    }
    Check(state_.dataType == 1 ? kAscii : kHex, true);
    if (rule == 1) {
        SetItemText(kRange, kDefaultRangeText);
        Enable(kRange, false);
        Enable(kComplement, false);
    } else {
        SetItemText(kRange, Latin1ToUtf8(BccRangeText(state_.range)));
    }
    SetItemText(kMask, BccMaskText(state_.maskOperator, state_.maskValue));
    if (rule == 1 || rule == 2 || rule == 4 || rule == 6 || rule == 8)
        Enable(kMask, false);
    ListReset(kComplement);
    for (const char* entry : kComplementEntries)
        ListAdd(kComplement, entry);
    // Selecting has to follow the filling above, as the reset leaves no entries to select.
    ListSelect(kComplement, state_.complement);
}

void BccSettingsDialog::OnCommand(int id, int code) {
    if (id >= RuleButtonId(1) && id <= RuleButtonId(8)) {
        // Subtracting the first id recovers the rule number, which relies on the eight buttons
        // having consecutive ids.
        if (code == qt::kBnClicked)
            OnRuleButton(id - RuleButtonId(1) + 1);
        return;
    }
    if (id == qt::kIdOk) {
        OnOk();
    } else if (id == qt::kIdCancel) {
        EndDialog(0);
    }
}

void BccSettingsDialog::OnRuleButton(int rule) {
    using namespace bccdlg;
    const int button = RuleButtonId(rule);
    if (rule == 1) {
        SetItemText(kRange, kDefaultRangeText);
        Enable(kRange, false);
        Enable(kMask, false);
        Enable(kComplement, false);
        // Rule 1 locks this list, so the choice returns to "NONE" before it can no longer be
        // changed.
        ListSelect(kComplement, 0);
    } else {
        Enable(kRange, true);
        Enable(kComplement, true);
        Enable(kMask, BccRuleHasMask(rule));
        // Only leaving rule 1 replaces the range, because its fixed text is no user input. Going
        // from rule 3 to 5 keeps what was typed.
        if (doc_.bccLastRuleButton == RuleButtonId(1))
            SetItemText(kRange, kFreshRangeText);
    }
    doc_.bccLastRuleButton = button;
}

void BccSettingsDialog::OnOk() {
    using namespace bccdlg;
    BccDialogInput input;
    input.asciiChecked = IsChecked(kAscii);
    for (int rule = 1; rule <= 8; ++rule) {
        if (IsChecked(RuleButtonId(rule))) {
            input.checkedRule = rule;
            break;
        }
    }
    // With no rule button checked, checkedRule keeps its default, and AcceptBccSettings gets the
    // input as it is.
    input.complementSelection = ListSelection(kComplement);
    input.range = Utf8ToLatin1(GetItemText(kRange));
    input.mask = Utf8ToLatin1(GetItemText(kMask));
    Checked<EditorBccState> accepted = AcceptBccSettings(state_, input);
    // A refusal leaves both the state and the dialog open as they are, so the user can correct the
    // entry.
    if (!accepted) {
        ShowRefusal(shell_, *this, accepted.Refused());
        return;
    }
    state_ = *accepted;
    EndDialog(1);
}

int RunBccSettings(qt::GuiShell& shell, DocumentState& doc, EditorBccState& state, QWidget* owner) {
    BccSettingsDialog dialog(shell, doc, state, owner);
    // Cancel ends the dialog with 0 and an accepted OK with 1; only the latter changes state.
    return shell.RunModal(dialog);
}

}  // namespace velk
