/*
 * Tests the scripted shell that stands in for the user in GUI tests. A test queues handlers,
 * answers and file names; RunModal passes each dialog to the next handler, which acts on it by
 * setting items and calling OnCommand, and the shell records what was asked. Two small dialogs,
 * one opening the other, exercise this, including a nested run that takes its handler while the
 * outer one is still working. When the script has nothing left, the shell falls back to fixed
 * replies.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/template_form.h"
#include "res/dialog_template.h"
#include "support/gui/scripted_gui_shell.h"

namespace velk::test {
namespace {

using res::ControlKind;

constexpr res::ControlTemplate kOuterControls[] = {
    {60, ControlKind::Edit, "", 5, 5, 80, 12, res::kAutoHScroll},
    {61, ControlKind::PushButton, "Pick...", 90, 5, 40, 14},
    {62, ControlKind::Label, "", 5, 22, 120, 8},
    {1, ControlKind::DefPushButton, "OK", 20, 40, 40, 14},
    {2, ControlKind::PushButton, "Cancel", 70, 40, 40, 14},
};
constexpr res::DialogTemplate kOuter{"Outer", "Outer",        140, 60,
                                     8,       "MS Shell Dlg", 0,   kOuterControls};

constexpr res::ControlTemplate kInnerControls[] = {
    {70, ControlKind::ListBox, "", 5, 5, 80, 40, res::kNotify},
    {1, ControlKind::DefPushButton, "OK", 90, 5, 40, 14},
    {2, ControlKind::PushButton, "Cancel", 90, 22, 40, 14},
};
constexpr res::DialogTemplate kInner{"Inner", "Inner",        140, 50,
                                     8,       "MS Shell Dlg", 0,   kInnerControls};

// Offers three choices; OK ends with 100 + the chosen line.
class InnerDialog : public qt::TemplateDialog {
  public:
    InnerDialog() : TemplateDialog(kInner, nullptr) {}
    void OnInitDialog() override {
        for (const char* s : {"red", "green", "blue"})
            ListAdd(70, s);
    }
    void OnCommand(int id, int code) override {
        if (id == 1) {
            // With no line selected the result is 0, the same as for a cancelled dialog. Adding
            // 100 keeps the first line, 100, apart from that; the third line gives 102.
            EndDialog(ListSelection(70) < 0 ? 0 : 100 + ListSelection(70));
            return;
        }
        TemplateDialog::OnCommand(id, code);
    }
};

// OK refuses an empty name with a box; "Pick..." runs the inner dialog.
class OuterDialog : public qt::TemplateDialog {
  public:
    explicit OuterDialog(qt::GuiShell& shell) : TemplateDialog(kOuter, nullptr), shell_(shell) {}
    void OnInitDialog() override { SetItemText(60, "initial"); }
    void OnCommand(int id, int code) override {
        if (id == 61) {
            // The inner dialog lives on the stack and RunModal returns only when it has finished,
            // so its result can be shown in the label straight away.
            InnerDialog inner;
            picked = shell_.RunModal(inner);
            SetItemText(62, "picked " + std::to_string(picked));
            return;
        }
        if (id == 1) {
            if (GetItemText(60).empty()) {
                shell_.Message(Ref(), "Enter a name.", std::nullopt, platform::Icon::Warning);
                // Returning without EndDialog keeps the dialog open, so the user can correct the
                // name and press OK again.
                return;
            }
            // Saved before the dialog ends, so the caller can read the name after RunModal
            // returns.
            name = GetItemText(60);
            EndDialog(1);
            return;
        }
        TemplateDialog::OnCommand(id, code);
    }
    // Stays -1 until an inner dialog has run, which sets it apart from the 0 of a cancelled one.
    int picked = -1;
    std::string name;

  private:
    qt::GuiShell& shell_;
};

TEST(ScriptedGuiShellTest, HandlerDrivesTheInitialisedDialogAndANestedOne) {
    ScriptedGuiShell shell;
    std::string seenAtStart;
    // Handlers are used in the order the dialogs open. The first receives the outer dialog; its
    // command 61 starts a nested RunModal, which takes the second handler before the first has
    // returned.
    shell
        .Then([&](qt::TemplateDialog& d) {
            seenAtStart = d.GetItemText(60);  // OnInitDialog has run
            d.SetItemText(60, "");
            d.OnCommand(1, qt::kBnClicked);  // refused: a box, still open
            EXPECT_FALSE(d.HasEnded());
            d.OnCommand(61, qt::kBnClicked);  // nested dialog, next handler
            d.SetItemText(60, "frame");
            d.OnCommand(1, qt::kBnClicked);
            return 55;  // ignored: the dialog ended itself
        })
        .Then([](qt::TemplateDialog& inner) {
            EXPECT_EQ(inner.ListCount(70), 3);
            inner.ListSelect(70, 2);
            inner.OnCommand(1, qt::kBnClicked);
            return 0;
        });

    OuterDialog outer(shell);
    // The result is the 1 given to EndDialog, not the handler's 55.
    EXPECT_EQ(shell.RunModal(outer), 1);
    EXPECT_EQ(seenAtStart, "initial");
    EXPECT_EQ(outer.picked, 102);
    EXPECT_EQ(outer.GetItemText(62), "picked 102");
    EXPECT_EQ(outer.name, "frame");
    // Names are recorded on opening: Outer comes first although Inner ends first.
    EXPECT_EQ(shell.dialogNames, (std::vector<std::string>{"Outer", "Inner"}));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, "Enter a name.");
    EXPECT_EQ(shell.boxes[0].Caption(), "Error");
    // The refusal box must name the outer dialog as its owner.
    EXPECT_EQ(shell.boxes[0].owner, outer.Ref());
    EXPECT_TRUE(shell.dialogs.empty());
    EXPECT_EQ(shell.unscripted, 0);
}

TEST(ScriptedGuiShellTest, ResultOfAHandlerThatDoesNotEndTheDialog) {
    ScriptedGuiShell shell;
    // This handler leaves the dialog open, so its return value becomes the dialog's result.
    shell.Then([](qt::TemplateDialog&) { return 42; });
    InnerDialog d;
    EXPECT_EQ(shell.RunModal(d), 42);
}

TEST(ScriptedGuiShellTest, UnscriptedDialogIsCancelled) {
    ScriptedGuiShell shell;
    InnerDialog d;
    // With no handler queued the dialog is ended with 0 and counted, so a test can notice a dialog
    // it did not expect.
    EXPECT_EQ(shell.RunModal(d), 0);
    EXPECT_TRUE(d.HasEnded());
    EXPECT_EQ(shell.unscripted, 1);
    EXPECT_EQ(shell.dialogNames, std::vector<std::string>{"Inner"});
}

TEST(ScriptedGuiShellTest, AnswersBoxesAndFileDialogsFromTheScript) {
    ScriptedGuiShell shell;
    // Both lists are used up from the front, one entry for each call.
    shell.answers = {platform::Answer::No, platform::Answer::Cancel};
    shell.fileNames = {std::string("/tmp/a.frm"), std::nullopt};
    // Serves purely as an owner handle here; any address would do.
    platform::WindowRef owner = &shell;

    EXPECT_EQ(shell.Message(owner, "Save?", "Computer Link", platform::Icon::Question,
                            platform::Buttons::YesNoCancel),
              platform::Answer::No);
    EXPECT_EQ(shell.Message(owner, "Go?", std::nullopt, platform::Icon::Question,
                            platform::Buttons::OkCancel),
              platform::Answer::Cancel);
    // Script used up: the first button.
    EXPECT_EQ(shell.Message(owner, "Sure?", std::nullopt, platform::Icon::Question,
                            platform::Buttons::YesNo),
              platform::Answer::Yes);
    EXPECT_EQ(shell.Texts(), (std::vector<std::string>{"Save?", "Go?", "Sure?"}));
    EXPECT_EQ(shell.boxes[0].Caption(), "Computer Link");
    EXPECT_EQ(shell.boxes[1].Caption(), "Error");
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::YesNoCancel);

    platform::FileDialogSpec spec;
    spec.filterText = "Frame Files (*.FRM)";
    EXPECT_EQ(shell.AskFileName(owner, spec), std::optional<std::string>("/tmp/a.frm"));
    EXPECT_EQ(shell.AskFileName(owner, spec), std::nullopt);
    // The second call got the scripted refusal; this third one finds the list empty and gives the
    // same result, yet it is still recorded.
    EXPECT_EQ(shell.AskFileName(owner, spec), std::nullopt);
    EXPECT_EQ(shell.fileDialogs.size(), 3u);

    shell.Beep();
    shell.Trace("trace\n");
    shell.PumpMessages();
    EXPECT_EQ(shell.beeps, 1);
    EXPECT_EQ(shell.traces, std::vector<std::string>{"trace\n"});
    EXPECT_EQ(shell.pumps, 1);
    // Comparing addresses shows that boxes is the recorder's own list under a second name, not a
    // copy.
    EXPECT_EQ(&shell.boxes, &shell.rec.boxes);
}

}  // namespace
}  // namespace velk::test
