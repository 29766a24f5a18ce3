#pragma once

// Counts the system calls a test's own thread makes through the C library's
// I/O entry points (read, write, the polls, the sleeps), so that a test or a
// benchmark can see what one exchange costs. Linking this in interposes those
// functions for the whole program; they only count while a counter is alive.

#include <cstdint>

namespace velk::test {

class SyscallCounter {
  public:
    SyscallCounter();
    ~SyscallCounter();
    SyscallCounter(const SyscallCounter&) = delete;
    SyscallCounter& operator=(const SyscallCounter&) = delete;

    // Calls since construction (or the last Reset) on the constructing thread.
    int64_t Calls() const;
    int64_t Polls() const;  // poll, ppoll, select, pselect
    void Reset();
};

}  // namespace velk::test
