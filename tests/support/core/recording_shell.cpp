/*
 * Stands in for the user: each request is recorded first and then answered from a queue, one entry
 * per request in order, with a fixed reply once the queue is empty. The caller owns the progress
 * window it gets, while lastProgress merely points at it until it is destroyed.
 */
#include "support/core/recording_shell.h"

#include "res/control_ids.h"

namespace velk::test {

platform::Answer RecordingShell::Message(platform::WindowRef owner,
                                         const platform::MessageSpec& spec) {
    boxes.push_back({owner, spec});
    if (!answers.empty()) {
        platform::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (spec.buttons) {
        case platform::Buttons::Ok:
        case platform::Buttons::OkCancel:
            return platform::Answer::Ok;
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel:
            return platform::Answer::Yes;
    }
    return platform::Answer::Ok;
}

std::optional<std::string> RecordingShell::AskFileName(platform::WindowRef,
                                                       const platform::FileDialogSpec& spec) {
    fileDialogs.push_back(spec);
    if (fileNames.empty())
        return std::nullopt;
    // An entry may itself be nullopt, so a script can place a cancelled dialog between two names.
    auto name = fileNames.front();
    fileNames.pop_front();
    return name;
}

void RecordingShell::PumpMessages() {
    // Counted before the callback, which therefore gets 1 on the first pump.
    ++pumps;
    if (onPump)
        onPump(pumps);
}

std::unique_ptr<platform::ProgressWindow> RecordingShell::OpenProgress(platform::WindowRef,
                                                                       int* cancelFlag) {
    // The engine owns the window; the shell keeps a view of it for the test.
    struct Owned : Progress {
        RecordingShell* shell;
        ~Owned() override {
            // A newer window may have taken the pointer over; destroying the older one must not
            // clear it.
            if (shell->lastProgress == this)
                shell->lastProgress = nullptr;
        }
    };
    auto p = std::make_unique<Owned>();
    p->shell = this;
    p->cancelFlag = cancelFlag;
    lastProgress = p.get();
    ++progressOpened;
    return p;
}

void RecordingShell::Progress::SetItemText(int id, std::string_view text) {
    items[id] = std::string(text);
    // The map keeps just the latest text of an item, so the rate's texts are also listed in order.
    if (id == progress_id::kRate)
        percentTexts.emplace_back(text);
}

std::vector<std::string> RecordingShell::Texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes)
        out.push_back(b.spec.text);
    return out;
}

}  // namespace velk::test
