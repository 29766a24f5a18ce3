#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/gui_shell.h"
#include "platform/qt/template_form.h"
#include "support/core/recording_shell.h"

namespace velk::test {

// A GuiShell for tests. Message boxes, file dialogs, traces, beeps, pumps,
// progress windows, menu changes and posted messages go to an embedded
// RecordingShell (its members are reachable here under the same names).
// Each modal dialog takes the next handler of `dialogs`, which gets the real
// dialog after OnInitDialog, drives it as a user would (SetItemText, Check,
// ListSelect, dialog.OnCommand(id, code)), may run nested dialogs through the
// same shell, and returns the result; when the dialog called EndDialog, its
// value is the result instead. The dialog is not shown.
class ScriptedGuiShell : public qt::GuiShell {
  public:
    using Handler = std::function<int(qt::TemplateDialog&)>;
    using Box = RecordingShell::Box;
    using Progress = RecordingShell::Progress;

    ScriptedGuiShell() = default;
    ScriptedGuiShell(const ScriptedGuiShell&) = delete;
    ScriptedGuiShell& operator=(const ScriptedGuiShell&) = delete;

    platform::Answer Message(platform::WindowRef owner,
                             const platform::MessageSpec& spec) override {
        return rec.Message(owner, spec);
    }
    void Trace(std::string_view text) override { rec.Trace(text); }
    void Beep() override { rec.Beep(); }
    std::optional<std::string> AskFileName(platform::WindowRef owner,
                                           const platform::FileDialogSpec& spec) override {
        return rec.AskFileName(owner, spec);
    }
    void PumpMessages() override { rec.PumpMessages(); }
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override {
        return rec.OpenProgress(owner, cancelFlag);
    }
    void EnableMenuCommand(platform::WindowRef window, int command, bool enabled) override {
        rec.EnableMenuCommand(window, command, enabled);
    }
    void PostUserMessage(platform::WindowRef window, int message) override {
        rec.PostUserMessage(window, message);
    }
    // With no handler left the dialog gets the Cancel command (2), as if the
    // user pressed Esc; it is counted in `unscripted`.
    int RunModal(qt::TemplateDialog& dialog) override;

    using Shell::Message;

    // Queues a handler; returns *this so scripts read in order.
    ScriptedGuiShell& Then(Handler h) {
        dialogs.push_back(std::move(h));
        return *this;
    }

    RecordingShell rec;

    // Script, record (aliases of rec's members).
    std::deque<platform::Answer>& answers = rec.answers;
    std::deque<std::optional<std::string>>& fileNames = rec.fileNames;
    std::function<void(int)>& onPump = rec.onPump;
    std::vector<Box>& boxes = rec.boxes;
    std::vector<platform::FileDialogSpec>& fileDialogs = rec.fileDialogs;
    std::vector<std::string>& traces = rec.traces;
    int& beeps = rec.beeps;
    int& pumps = rec.pumps;
    std::vector<RecordingShell::MenuChange>& menuChanges = rec.menuChanges;
    std::vector<RecordingShell::Posted>& posted = rec.posted;
    Progress*& lastProgress = rec.lastProgress;
    int& progressOpened = rec.progressOpened;
    std::vector<std::string> Texts() const { return rec.Texts(); }

    // Modal dialogs.
    std::deque<Handler> dialogs;
    std::vector<std::string> dialogNames;  // template name of every dialog run, in order
    int unscripted = 0;
};

}  // namespace velk::test
