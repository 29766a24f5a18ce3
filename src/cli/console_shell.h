#pragma once

// The Shell of velk-frame: every message box is printed as "CAPTION: TEXT"
// on the error stream; questions get the cautious answer (No, Cancel)
// unless assumeYes is set. With drawProgress, a block transfer's progress is
// a bar redrawn in place on the error stream; a message shown while the bar
// is drawn begins on a line of its own. A signal noted by InterruptScope
// presses the open progress window's Cancel before the next block, as the
// editor's button does.

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shell.h"

namespace velk::cli {

class ConsoleShell final : public platform::Shell {
  public:
    explicit ConsoleShell(std::ostream& err) : err_(err) {}

    platform::Answer Message(platform::WindowRef owner, const platform::MessageSpec& spec) override;
    void Trace(std::string_view text) override;
    void Beep() override {}
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override;
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override;
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}

    using Shell::Message;

    // A line of velk-frame's own, "velk-frame: TEXT", on a line of its own.
    void Note(std::string_view text);
    // A Note printed right after the next message box: what velk-frame knows
    // of a failure whose message the editor shows later.
    void NoteAfterNextMessage(std::string text) { pendingNote_ = std::move(text); }
    bool HasPendingNote() const { return !pendingNote_.empty(); }

    int messages = 0;        // message boxes shown
    bool assumeYes = false;  // answer Yes/OK to questions
    bool trace = false;      // print traces
    bool drawProgress = false;
    // A bar redrawn in place is for a person watching, not for a log file:
    // draw it when the error stream is a terminal.
    void DrawProgressOnTerminal();

  private:
    // The cursor stands at the end of a progress bar.
    void EndProgressLine();

    std::ostream& err_;
    bool progressLineOpen_ = false;
    // The cancel flag of the progress window open now; null when none is.
    int* cancelFlag_ = nullptr;
    std::string pendingNote_;
};

}  // namespace velk::cli
