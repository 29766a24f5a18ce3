#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace velk::test {

// A Shell for tests: records every message box and answers it from a script
// (the first button of the box when the script is empty), answers file
// dialogs from a queue, and counts beeps, traces and pumps.
class RecordingShell : public platform::Shell {
  public:
    struct Box {
        platform::WindowRef owner;
        platform::MessageSpec spec;
        std::string Caption() const { return spec.CaptionOrDefault(); }
    };

    platform::Answer Message(platform::WindowRef owner, const platform::MessageSpec& spec) override;
    void Trace(std::string_view text) override { traces.emplace_back(text); }
    void Beep() override { ++beeps; }
    std::optional<std::string> AskFileName(platform::WindowRef owner,
                                           const platform::FileDialogSpec& spec) override;
    void PumpMessages() override;
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override;
    void EnableMenuCommand(platform::WindowRef window, int command, bool enabled) override {
        menuChanges.push_back({window, command, enabled});
    }
    void PostUserMessage(platform::WindowRef window, int message) override {
        posted.push_back({window, message});
    }

    // Script.
    std::deque<platform::Answer> answers;              // for message boxes
    std::deque<std::optional<std::string>> fileNames;  // for file dialogs
    std::function<void(int pumpCount)> onPump;         // runs inside PumpMessages

    // Record.
    std::vector<Box> boxes;
    std::vector<platform::FileDialogSpec> fileDialogs;
    std::vector<std::string> traces;
    int beeps = 0;
    int pumps = 0;
    struct MenuChange {
        platform::WindowRef window;
        int command;
        bool enabled;
    };
    std::vector<MenuChange> menuChanges;
    struct Posted {
        platform::WindowRef window;
        int message;
    };
    std::vector<Posted> posted;

    // The progress window last opened (nullptr when none was).
    struct Progress : platform::ProgressWindow {
        std::string title;
        std::map<int, std::string> items;
        std::vector<std::string> percentTexts;  // every text written to the rate
        bool open = true;
        int* cancelFlag = nullptr;
        void SetTitle(std::string_view t) override { title = t; }
        void SetItemText(int id, std::string_view text) override;
        bool IsOpen() const override { return open; }
        void Destroy() override { open = false; }
        // What the window's Cancel button does.
        void PressCancel() {
            if (cancelFlag)
                *cancelFlag = 1;
            open = false;
        }
    };
    Progress* lastProgress = nullptr;
    int progressOpened = 0;

    // Texts of the boxes shown so far, in order.
    std::vector<std::string> Texts() const;
};

}  // namespace velk::test
