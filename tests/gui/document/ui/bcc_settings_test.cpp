// The BCC settings dialog driven through its widgets, offscreen.

#include <cstring>

#include "document/frame_checks.h"
#include "gui/document/ui/document_dialogs_fixture.h"

namespace velk::test {
namespace {

// Each case begins with frame 0 named "F" and a tail of two items before the block check, and with
// a dialog state taken from that record. The dialog works on this state, not on the record, so a
// case reads its result from the state.
class BccDialog : public DocumentDialogs {
  protected:
    BccDialog() {
        FrameRecord r = Frame(0);
        r.SetName("F");
        r.SetTail({0x02, 0x03, BccMarker, EndMarker, EndMarker, EndMarker, EndMarker, EndMarker});
        r.StoreTo(app.document.document.working, 0);
        state = EditorBccState::FromSettings(r.Bcc());
        // Set by hand, since no editor opens the dialog in these cases. The Default rule uses this
        // count as the end of its range.
        state.tailItemCount = 2;
    }

    // Runs the dialog on `state`; returns its result.
    int Run(std::function<void(BccSettingsDialog&)> user) {
        // The handler is queued before the dialog is run, because RunBccSettings returns only when
        // the script is through. The cast relies on the next dialog being the BCC dialog.
        shell.Then([user](qt::TemplateDialog& d) {
            user(static_cast<BccSettingsDialog&>(d));
            return kStillOpen;
        });
        return RunBccSettings(shell, app.document, state, &owner);
    }

    // Gives the first checked rule, or 0 when no button is checked, which is also how a state
    // without a rule looks.
    static int CheckedRule(qt::ControlHost& d) {
        for (int rule = 1; rule <= 8; ++rule)
            if (d.IsChecked(RuleButtonId(rule)))
                return rule;
        return 0;
    }

    EditorBccState state;
};

// Default fixes its own range and mask, so those fields show text but are closed to input. The
// complement list is filled and has a selection even though it is not shown.
TEST_F(BccDialog, OpeningADefaultFrame) {
    Run([&](BccSettingsDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "BCC Setting");
        EXPECT_EQ(CheckedRule(d), 1);
        EXPECT_TRUE(d.IsChecked(bccdlg::kAscii));
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[1]~T[BCC-1]");
        EXPECT_FALSE(d.IsEnabled(bccdlg::kRange));
        EXPECT_FALSE(d.IsEnabled(bccdlg::kComplement));
        EXPECT_FALSE(d.IsEnabled(bccdlg::kMask));
        // Operator 1 is written as "&" and the value 0xFF in lower-case hex.
        EXPECT_EQ(d.GetItemText(bccdlg::kMask), "&ff");
        EXPECT_FALSE(d.IsShown(bccdlg::kComplement));
        EXPECT_EQ(d.ListCount(bccdlg::kComplement), 3);
        EXPECT_EQ(d.ListText(bccdlg::kComplement, 2), "2's COMP");
        EXPECT_EQ(d.ListSelection(bccdlg::kComplement), 0);
        Click(d, qt::kIdCancel);
    });
    // Opening alone records the button of the rule shown; cancelling does not take that back.
    EXPECT_EQ(app.document.bccLastRuleButton, RuleButtonId(1));
}

TEST_F(BccDialog, OpeningShowsTheStoredRangeAndMask) {
    state.rule = 7;
    state.dataType = 2;
    state.range = ParseBccRange("A[3]~Z[250]");
    state.maskOperator = 2;
    state.maskValue = 0x0C;
    Run([&](BccSettingsDialog& d) {
        EXPECT_EQ(CheckedRule(d), 7);
        EXPECT_TRUE(d.IsChecked(bccdlg::kHex));
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "A[3]~Z[250]");
        EXPECT_TRUE(d.IsEnabled(bccdlg::kRange));
        EXPECT_TRUE(d.IsEnabled(bccdlg::kMask));
        // The mask text has no leading zero: operator 2 with 0x0C reads "|c".
        EXPECT_EQ(d.GetItemText(bccdlg::kMask), "|c");
        Click(d, qt::kIdCancel);
    });
    // Rule 0 checks no button and keeps the last one; an empty range shows empty.
    state.rule = 0;
    state.range = BccRange{};
    state.maskOperator = 0;
    Run([&](BccSettingsDialog& d) {
        EXPECT_EQ(CheckedRule(d), 0);
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "");
        EXPECT_EQ(d.GetItemText(bccdlg::kMask), "");
        Click(d, qt::kIdCancel);
    });
    // The first run opened on rule 7, and the second, without a rule, did not replace that.
    EXPECT_EQ(app.document.bccLastRuleButton, RuleButtonId(7));
}

// What a rule button does to the range depends on the button before it. Coming from Default, the
// range becomes H[1]~T[0]; between two other rules, the typed range stays. Each click here
// therefore builds on the one before, and the order cannot be changed freely.
TEST_F(BccDialog, RuleButtons) {
    Run([&](BccSettingsDialog& d) {
        Click(d, RuleButtonId(2));  // SUM 1 after Default
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[1]~T[0]");
        EXPECT_TRUE(d.IsEnabled(bccdlg::kRange));
        EXPECT_TRUE(d.IsEnabled(bccdlg::kComplement));
        EXPECT_FALSE(d.IsEnabled(bccdlg::kMask));
        // Differs from both preset ranges, so a rule change that touches the range would be
        // noticed.
        Type(d, bccdlg::kRange, "H[4]~T[5]");
        Click(d, RuleButtonId(3));  // SUM 2 after SUM 1: the range stays
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[4]~T[5]");
        EXPECT_TRUE(d.IsEnabled(bccdlg::kMask));
        Click(d, RuleButtonId(2));  // SUM 1 after SUM 2: the range stays
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[4]~T[5]");
        // A selection other than 0 is needed to see that Default puts the list back to its first
        // entry.
        d.ListSelect(bccdlg::kComplement, 2);
        Click(d, RuleButtonId(1));
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[1]~T[BCC-1]");
        EXPECT_FALSE(d.IsEnabled(bccdlg::kRange));
        EXPECT_FALSE(d.IsEnabled(bccdlg::kMask));
        EXPECT_FALSE(d.IsEnabled(bccdlg::kComplement));
        EXPECT_EQ(d.ListSelection(bccdlg::kComplement), 0);
        Click(d, RuleButtonId(7));  // MUL 2 after Default
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[1]~T[0]");
        EXPECT_TRUE(d.IsEnabled(bccdlg::kMask));
        Click(d, qt::kIdCancel);
    });
    // The remembered button follows the clicks themselves, so leaving with Cancel keeps the last
    // one.
    EXPECT_EQ(app.document.bccLastRuleButton, RuleButtonId(7));
}

TEST_F(BccDialog, LastRuleButtonLivesAcrossUses) {
    // Default pressed in one use; a later use on a frame without a rule
    // still counts it.
    Run([&](BccSettingsDialog& d) { Click(d, qt::kIdCancel); });
    // Rule 0 leaves the remembered button as the first run set it, which is Default.
    state.rule = 0;
    state.range = ParseBccRange("H[7]~T[7]");
    Run([&](BccSettingsDialog& d) {
        Click(d, RuleButtonId(4));
        // The typed H[7]~T[7] is gone because the click counts as a change away from Default.
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[1]~T[0]");
        Click(d, qt::kIdCancel);
    });
    // A fresh process has no last button: the range stays.
    AppState fresh(shell, clock, settings);
    EditorBccState s;
    s.range = ParseBccRange("H[7]~T[7]");
    // Queued directly, because Run would open the dialog on the fixture's document and not on the
    // fresh one.
    shell.Then([&](qt::TemplateDialog& d) {
        Click(d, RuleButtonId(4));
        EXPECT_EQ(d.GetItemText(bccdlg::kRange), "H[7]~T[7]");
        Click(d, qt::kIdCancel);
        return kStillOpen;
    });
    RunBccSettings(shell, fresh.document, s, &owner);
}

// One press of OK: setUp changes the widgets, then either refusal names the expected message or
// check examines the accepted state. A refused case has no check, as the state must then equal the
// one before.
struct OkCase {
    const char* what;
    std::function<void(qt::ControlHost&)> setUp;
    const char* refusal;  // nullptr: accepted
    std::function<void(const EditorBccState&)> check;
};

// Covers what OK stores for typed ranges and masks and what it refuses. The mask text is split
// into its first character, the operator, and hex digits after it; the range keeps its letters and
// brackets but holds each index as one byte.
TEST_F(BccDialog, OkRules) {
    const OkCase cases[] = {
        {"Default stores 1 and the tail item count", [](auto&) {}, nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.rule, 1);
             EXPECT_EQ(s.range.StartIndex(), 1);
             // Default ignores the range text "H[1]~T[BCC-1]" as an end and takes the tail item
             // count, here 2.
             EXPECT_EQ(s.range.EndIndex(), 2);
             EXPECT_EQ(s.range.StartLetter(), 'H');
             EXPECT_EQ(s.maskOperator, 1);
             EXPECT_EQ(s.maskValue, 0xFF);
             EXPECT_EQ(s.dataType, 1);
         }},
        {"SUM 2 with BCC-1 as the end",
         [](auto& d) {
             Click(d, RuleButtonId(3));
             // Typed after the rule button, since leaving Default would overwrite it. Under this
             // rule the end "BCC-1" is stored as 0, not as the tail count.
             Type(d, bccdlg::kRange, "H[3]~T[BCC-1]");
             Type(d, bccdlg::kMask, "^FF");
             Click(d, bccdlg::kHex);
         },
         nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.rule, 3);
             EXPECT_EQ(s.range.StartIndex(), 3);
             EXPECT_EQ(s.range.EndIndex(), 0);
             EXPECT_EQ(s.maskOperator, 3);
             EXPECT_EQ(s.maskValue, 255);
             EXPECT_EQ(s.dataType, 2);
             EXPECT_EQ(BccMaskText(s.maskOperator, s.maskValue), "^ff");
         }},
        {"start index kept to 8 bits",
         [](auto& d) {
             Click(d, RuleButtonId(2));
             // An index has eight bits: 300 - 256 = 44.
             Type(d, bccdlg::kRange, "H[300]~T[0]");
         },
         nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.rule, 2);
             EXPECT_EQ(s.range.StartIndex(), 44);
             // Compares the nine stored bytes, where each index is a number between its brackets
             // and not a digit character.
             const uint8_t want[9] = {'H', '[', 44, ']', '~', 'T', '[', 0, ']'};
             EXPECT_EQ(std::memcmp(s.range.bytes.data(), want, 9), 0);
             EXPECT_EQ(s.maskOperator, 1);  // SUM 1 keeps the mask
         }},
        {"mask &7",
         [](auto& d) {
             Click(d, RuleButtonId(5));
             Type(d, bccdlg::kMask, "&7");
         },
         nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.maskOperator, 1);
             EXPECT_EQ(s.maskValue, 7);
         }},
        {"mask FF: the first character is the operator",
         [](auto& d) {
             Click(d, RuleButtonId(5));
             // The first F is taken as the operator. It is neither "&" nor "^" and is stored as 2;
             // the remaining "F" gives 15.
             Type(d, bccdlg::kMask, "FF");
         },
         nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.maskOperator, 2);
             EXPECT_EQ(s.maskValue, 15);
         }},
        {"mask &123 keeps the value",
         [](auto& d) {
             Click(d, RuleButtonId(7));
             // 0x123 is 291 and does not fit a byte. The operator changes to 3, while the value is
             // 0xFF as it was before; cutting it to eight bits would have given 0x23.
             Type(d, bccdlg::kMask, "^123");
         },
         nullptr,
         [](const EditorBccState& s) {
             EXPECT_EQ(s.maskOperator, 3);
             EXPECT_EQ(s.maskValue, 0xFF);
         }},
        {"mask letters beyond F are not refused",
         [](auto& d) {
             Click(d, RuleButtonId(7));
             // Digits go on past f in this reading, so g counts as 16.
             Type(d, bccdlg::kMask, "|g");
         },
         nullptr, [](const EditorBccState& s) { EXPECT_EQ(s.maskValue, 16); }},
        {"range without brackets",
         [](auto& d) {
             Click(d, RuleButtonId(2));
             Type(d, bccdlg::kRange, "H1");
         },
         nullptr,
         [](const EditorBccState& s) {
             // Without brackets there is no index to convert: the two characters are kept and the
             // rest of the nine bytes is zero.
             const uint8_t want[9] = {'H', '1', 0, 0, 0, 0, 0, 0, 0};
             EXPECT_EQ(std::memcmp(s.range.bytes.data(), want, 9), 0);
         }},
        {"XOR 2 needs a mask",
         [](auto& d) {
             Click(d, RuleButtonId(5));
             Type(d, bccdlg::kMask, "");
         },
         "Mask is not defined.", nullptr},
        {"2'S COMPLEMENT with an empty disabled mask",
         [](auto& d) {
             Click(d, RuleButtonId(8));
             // This rule does not need a mask, so the missing text is no reason to refuse it,
             // unlike under XOR 2 above.
             Type(d, bccdlg::kMask, "");
         },
         nullptr, [](const EditorBccState& s) { EXPECT_EQ(s.rule, 8); }},
        {"empty range",
         [](auto& d) {
             Click(d, RuleButtonId(4));
             Type(d, bccdlg::kRange, "");
         },
         "BCC range is not defined.", nullptr},
        {"range before mask",
         [](auto& d) {
             Click(d, RuleButtonId(3));
             // Both fields are empty, and the single message names the range, so the range is
             // checked first.
             Type(d, bccdlg::kRange, "");
             Type(d, bccdlg::kMask, "");
         },
         "BCC range is not defined.", nullptr},
        {"complement selection reaches the state",
         [](auto& d) {
             Click(d, RuleButtonId(2));
             d.ListSelect(bccdlg::kComplement, 1);
         },
         nullptr, [](const EditorBccState& s) { EXPECT_EQ(s.complement, 1); }},
    };
    for (const OkCase& c : cases) {
        // Starts each case from the stored frame, as an accepted OK changes the state. Opening on
        // its rule 1 also makes Default the last button again, so the range presets behave the
        // same in each case.
        state = EditorBccState::FromSettings(Frame(0).Bcc());
        state.tailItemCount = 2;
        const EditorBccState before = state;
        shell.boxes.clear();
        int result = Run([&](BccSettingsDialog& d) {
            c.setUp(d);
            Click(d, qt::kIdOk);
        });
        if (c.refusal) {
            // After a refusal the dialog has no result of its own yet, so the run ends with the
            // handler's kStillOpen.
            EXPECT_EQ(result, kStillOpen) << c.what;
            ASSERT_EQ(shell.boxes.size(), 1u) << c.what;
            EXPECT_EQ(shell.boxes[0].spec.text, c.refusal) << c.what;
            EXPECT_EQ(shell.boxes[0].Caption(), "Computer Link") << c.what;
            EXPECT_EQ(shell.boxes[0].spec.icon, platform::Icon::Information) << c.what;
            // A refused OK must leave the caller's state alone, even when other fields were filled
            // correctly.
            EXPECT_EQ(std::memcmp(&state.range, &before.range, sizeof state.range), 0) << c.what;
            EXPECT_EQ(state.rule, before.rule) << c.what;
        } else {
            EXPECT_EQ(result, 1) << c.what;
            EXPECT_TRUE(shell.boxes.empty()) << c.what;
            c.check(state);
        }
    }
}

TEST_F(BccDialog, RefusedOkThenCancelLeavesTheFrame) {
    // A copy of the record, since the editor's OK replaces the stored frame.
    const FrameRecord before = Frame(0);
    Edit(0, [&](SgEditorDialog& d) {
        // The BCC handler is queued inside the editor's handler, just before the click that opens
        // the BCC dialog. Queued earlier, it would be ahead of the editor in the script.
        ThenBcc([&](BccSettingsDialog& b) {
            Click(b, RuleButtonId(6));
            // Comes after the rule button because that click fills the range.
            Type(b, bccdlg::kRange, "");
            Click(b, qt::kIdOk);
            EXPECT_EQ(shell.boxes.size(), 1u);
            // The refused dialog is still open, and Cancel must work from there without passing on
            // rule 6.
            Click(b, qt::kIdCancel);
        });
        Click(d, sg::kBccSetting);
        Click(d, sg::kOk);
    });
    // The editor's OK stored the frame with the BCC bytes it had.
    EXPECT_EQ(std::memcmp(Frame(0).data() + rec::kBcc, before.data() + rec::kBcc, 16), 0);
    EXPECT_EQ(Frame(0).Name(), "F");
}

}  // namespace
}  // namespace velk::test
