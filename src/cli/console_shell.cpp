#include "cli/console_shell.h"

#include <ostream>

namespace velk::cli {

namespace {

// A progress window nobody sees; it closes when the engine destroys it.
class SilentProgress final : public platform::ProgressWindow {
  public:
    void SetTitle(std::string_view) override {}
    void SetItemText(int, std::string_view) override {}
    bool IsOpen() const override { return open_; }
    void Destroy() override { open_ = false; }

  private:
    bool open_ = true;
};

}  // namespace

platform::Answer ConsoleShell::Message(platform::WindowRef, const platform::MessageSpec& spec) {
    ++messages;
    err_ << spec.CaptionOrDefault() << ": " << spec.text << "\n";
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

void ConsoleShell::Trace(std::string_view text) {
    if (trace)
        err_ << text;
}

std::unique_ptr<platform::ProgressWindow> ConsoleShell::OpenProgress(platform::WindowRef, int*) {
    return std::make_unique<SilentProgress>();
}

}  // namespace velk::cli
