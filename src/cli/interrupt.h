#pragma once

// Ctrl-C while a velk-frame command runs: noted instead of ending the
// program, for the command to end its own way (a cancel, the end of the
// monitoring). A second Ctrl-C ends the program at once.

#include <csignal>

namespace velk::cli {

class InterruptScope {
  public:
    enum class Signals { Interrupt, InterruptAndTerminate };
    explicit InterruptScope(Signals signals = Signals::Interrupt);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // Whether one came since the last scope began; stays set after it ends.
    static bool Interrupted();

  private:
    bool terminateToo_;
    struct sigaction oldInt_ {}, oldTerm_ {};
};

// The exit status of a command that Ctrl-C cut short: SIGINT's.
constexpr int kInterruptedStatus = 128 + SIGINT;

}  // namespace velk::cli
