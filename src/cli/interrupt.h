#pragma once

// The signals that end a velk-frame command its own way: Ctrl-C (SIGINT),
// a service stop or `timeout` (SIGTERM) and a closed terminal (SIGHUP); on
// Windows the console's Ctrl-C, Ctrl-Break and close events stand for them.
// While a scope lives the first one is only noted, for the command to stop
// where it can (the cancel form of the next block, no next step), disconnect
// and end with 128 + the signal's number. A second one goes where the first
// would have gone without the scope (the default: the program ends at once).
// A signal ignored when the scope begins (nohup, a background job of a
// script) stays ignored. One scope at a time.

namespace velk::cli {

// The POSIX numbers, on Windows too: the exit status is 128 + the number.
inline constexpr int kSigHup = 1;
inline constexpr int kSigInt = 2;
inline constexpr int kSigTerm = 15;

// What a signal means when it stops a block transfer before its next block.
inline constexpr const char* kTransferCancelled = "the transfer was cancelled";

class InterruptScope {
  public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // The first signal since the last scope began (kSigInt...), 0 when none
    // came; stays after the scope ends.
    static int Signal();
    static bool Interrupted() { return Signal() != 0; }

    // A place where the command can stop short: true when a signal came,
    // and the command stops there; what is what stopping there means ("the
    // transfer was cancelled"), kept from the first stop.
    static bool StopHere(const char* what);
    // Whether the command stopped for the signal, and what that meant.
    static bool Stopped();
    static const char* WhatStopped();

    // 128 + Signal().
    static int Status();
    // "SIGINT", "SIGTERM", "SIGHUP".
    static const char* SignalName(int signal);
};

}  // namespace velk::cli
