#pragma once

// A shell and settings for the benchmark programs: boxes go to stderr and are
// counted, everything else is a no-op.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "platform/shell.h"

namespace velk::bench {

class QuietShell final : public platform::Shell {
  public:
    platform::Answer Message(platform::WindowRef, const platform::MessageSpec& spec) override {
        std::fprintf(stderr, "%s: %s\n", spec.CaptionOrDefault().c_str(), spec.text.c_str());
        ++messages;
        return platform::Answer::Ok;
    }
    void Trace(std::string_view) override {}
    void Beep() override {}
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override {}
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef, int*) override {
        return nullptr;
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}
    int messages = 0;
};

class NoSettings final : public platform::Settings {
  public:
    bool GroupExists(std::string_view) override { return false; }
    std::optional<std::string> Value(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    bool SetValue(std::string_view, std::string_view, std::string_view) override { return false; }
};

}  // namespace velk::bench
