#include "cli/console_shell.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include <algorithm>
#include <ostream>
#include <string>

#include "cli/interrupt.h"
#include "res/control_ids.h"

namespace velk::cli {

namespace {

// Holds the shell's pointer to the engine's cancel flag while the window is open.
class CancelSlot {
  public:
    CancelSlot(int*& slot, int* flag) : slot_(slot), flag_(flag) { slot_ = flag; }
    ~CancelSlot() { Release(); }
    void Release() {
        // Clears the slot only while it still holds this window's flag, so closing an older window
        // leaves a newer one's flag in place. A second call changes nothing.
        if (slot_ == flag_)
            slot_ = nullptr;
        flag_ = nullptr;
    }

  private:
    int*& slot_;
    int* flag_;
};

// A progress window nobody sees; it closes when the engine destroys it.
class SilentProgress final : public platform::ProgressWindow {
  public:
    SilentProgress(int*& slot, int* flag) : cancel_(slot, flag) {}
    void SetTitle(std::string_view) override {}
    void SetItemText(int, std::string_view) override {}
    bool IsOpen() const override { return open_; }
    void Destroy() override {
        open_ = false;
        cancel_.Release();
    }

  private:
    CancelSlot cancel_;
    bool open_ = true;
};

// "Sending [##########          ]  50%" redrawn in place.
class TerminalProgress final : public platform::ProgressWindow {
  public:
    TerminalProgress(std::ostream& err, bool& lineOpen, int*& slot, int* flag)
        : err_(err), lineOpen_(lineOpen), cancel_(slot, flag) {}
    ~TerminalProgress() override { Destroy(); }
    void SetTitle(std::string_view title) override { title_ = title; }
    void SetItemText(int id, std::string_view text) override {
        if (!open_ || id != progress_id::kRate)
            return;
        int percent = 0;
        // Other characters are skipped: "50" and " 50 %" both give 50, and text without digits
        // gives 0.
        for (char c : text)
            if (c >= '0' && c <= '9')
                percent = percent * 10 + (c - '0');
        // At 50 percent this is 50 * 30 / 100 = 15 marks and 15 spaces. The cap at 100 keeps the
        // count of spaces from going negative.
        const int filled = std::min(percent, 100) * kWidth / 100;
        err_ << '\r' << title_ << " [" << std::string(filled, '#')
             << std::string(kWidth - filled, ' ') << "] " << text << '%' << std::flush;
        lineOpen_ = true;
    }
    bool IsOpen() const override { return open_; }
    void Destroy() override {
        // A message may have ended the line already, and the destructor calls this again after the
        // engine did; neither case prints a second line end.
        if (open_ && lineOpen_)
            err_ << '\n' << std::flush;
        lineOpen_ = false;
        open_ = false;
        cancel_.Release();
    }

  private:
    static constexpr int kWidth = 30;
    std::ostream& err_;
    bool& lineOpen_;
    CancelSlot cancel_;
    std::string title_;
    bool open_ = true;
};

}  // namespace

void ConsoleShell::EndProgressLine() {
    if (progressLineOpen_)
        err_ << '\n';
    progressLineOpen_ = false;
}

platform::Answer ConsoleShell::Message(platform::WindowRef, const platform::MessageSpec& spec) {
    ++messages;
    EndProgressLine();
    err_ << spec.CaptionOrDefault() << ": " << spec.text << "\n";
    if (!pendingNote_.empty())
        err_ << "velk-frame: " << pendingNote_ << "\n";
    // Cleared so that the note follows one message box only.
    pendingNote_.clear();
    err_.flush();
    using platform::Answer;
    using platform::Buttons;
    switch (spec.buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return assumeYes ? Answer::Ok : Answer::Cancel;
        case Buttons::YesNo:
            return assumeYes ? Answer::Yes : Answer::No;
        case Buttons::YesNoCancel:
            return assumeYes ? Answer::Yes : Answer::Cancel;
    }
    return Answer::Ok;
}

void ConsoleShell::Note(std::string_view text) {
    EndProgressLine();
    err_ << "velk-frame: " << text << "\n";
    err_.flush();
}

void ConsoleShell::Trace(std::string_view text) {
    if (!trace)
        return;
    // The text must bring its own line end; none is added here.
    EndProgressLine();
    err_ << text;
}

void ConsoleShell::PumpMessages() {
    // The flag is tested first: without an open window, StopHere must not record that a transfer
    // was cancelled.
    if (cancelFlag_ && InterruptScope::StopHere(kTransferCancelled))
        *cancelFlag_ = 1;
}

std::unique_ptr<platform::ProgressWindow> ConsoleShell::OpenProgress(platform::WindowRef,
                                                                     int* cancelFlag) {
    if (drawProgress)
        return std::make_unique<TerminalProgress>(err_, progressLineOpen_, cancelFlag_, cancelFlag);
    return std::make_unique<SilentProgress>(cancelFlag_, cancelFlag);
}

void ConsoleShell::DrawProgressOnTerminal() {
#ifdef _WIN32
    // Asks about the process's standard error, whatever stream err_ is.
    drawProgress = _isatty(_fileno(stderr)) != 0;
#elif defined(__unix__) || defined(__APPLE__)
    drawProgress = isatty(STDERR_FILENO) == 1;
#else
    drawProgress = false;
#endif
}

}  // namespace velk::cli
