/*
 * Stands in for the user and the stored configuration so that core code runs unattended. Calls
 * return at once with a fixed answer, and the only state kept is a message count and each progress
 * window's open flag.
 */
#pragma once

// A shell that answers every question cautiously and shows nothing, and
// settings that keep nothing: what a fuzz target needs around the core.

#include <memory>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "platform/shell.h"

namespace velk::fuzz {

class QuietShell final : public platform::Shell {
  public:
    platform::Answer Message(platform::WindowRef, const platform::MessageSpec& spec) override {
        ++messages;
        // Yes/No questions are declined and a plain notice is acknowledged; every other button set
        // gets Cancel.
        return spec.buttons == platform::Buttons::YesNo ? platform::Answer::No
               : spec.buttons == platform::Buttons::Ok  ? platform::Answer::Ok
                                                        : platform::Answer::Cancel;
    }
    void Trace(std::string_view) override {}
    void Beep() override {}
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override {}
    // The int pointer is ignored, so whatever it points to keeps the caller's value. Each call
    // hands the caller a new window of its own.
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef, int*) override {
        return std::make_unique<Progress>();
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}

    int messages = 0;

  private:
    struct Progress final : platform::ProgressWindow {
        void SetTitle(std::string_view) override {}
        void SetItemText(int, std::string_view) override {}
        bool IsOpen() const override { return open; }
        void Destroy() override { open = false; }
        // Only Destroy clears this, so code polling IsOpen never sees the window closed from
        // outside.
        bool open = true;
    };
};

class NoSettings final : public platform::Settings {
  public:
    bool GroupExists(std::string_view) override { return false; }
    std::optional<std::string> Value(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    // Reports success though nothing is stored: a later Value for the same key still returns
    // nullopt.
    bool SetValue(std::string_view, std::string_view, std::string_view) override { return true; }
};

}  // namespace velk::fuzz
