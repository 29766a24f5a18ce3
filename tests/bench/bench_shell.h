/*
 * Lets a benchmark run the link code without a window, a user or stored settings. The shell
 * answers each box with Ok at once, so nothing waits for input, and the settings report each value
 * as absent. The counting port stands between the link code and a real port: it passes every call
 * on and adds up the results. The counters are plain public members without a lock, so read them
 * on the thread that drives the port, or once it is done.
 */
#pragma once

// A shell and settings for the benchmark programs (boxes go to stderr and are
// counted, everything else is a no-op), and a port that counts the bytes on
// the line.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "platform/shell.h"
#include "port/comm_port.h"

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
        // No name is ever given, so a path that needs a file cannot go further in a benchmark.
        return std::nullopt;
    }
    void PumpMessages() override {}
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef, int*) override {
        // Callers get no window object, and the int behind the pointer is left as it was.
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
    // Nothing is kept: a value set here is reported as not stored and reads back as absent.
    bool SetValue(std::string_view, std::string_view, std::string_view) override { return false; }
};

// Counts the requests written and the bytes that cross the line in each
// direction.
class CountingPort final : public CCommPort {
  public:
    // Takes ownership of the wrapped port, which must not be null: the calls below use it without
    // a check.
    explicit CountingPort(std::unique_ptr<CCommPort> inner) : inner_(std::move(inner)) {}
    int32_t OpenPort() override { return inner_->OpenPort(); }
    int32_t ClosePort() override { return inner_->ClosePort(); }
    int32_t SendData(const uint8_t* data, int32_t length, uint32_t r) override {
        // Counted before the send, so a request that fails or goes out in part still counts as one
        // write.
        ++writes;
        const int32_t n = inner_->SendData(data, length, r);
        // Only bytes the inner port reports as sent are added: 3 of 5 adds 3, while zero or a
        // negative result adds nothing and is returned unchanged.
        if (n > 0)
            sent += n;
        return n;
    }
    int32_t ReadData(uint8_t* buffer, int32_t capacity, int32_t* err, uint32_t r) override {
        const int32_t n = inner_->ReadData(buffer, capacity, err, r);
        if (n > 0)
            received += n;
        return n;
    }
    bool WaitForBytes(int ms) override { return inner_->WaitForBytes(ms); }
    int64_t writes = 0, sent = 0, received = 0;

  private:
    std::unique_ptr<CCommPort> inner_;
};

}  // namespace velk::bench
