/*
 * Defines the C library's I/O and sleep functions in the program itself, so calls bound to them
 * pass through here, are tallied if the calling thread has counting on, and go on with unchanged
 * arguments to the next definition of the same name. SyscallCounter objects hold no state: they
 * switch and read the thread-local tallies, so one at a time per thread is the rule.
 */
#include "support/core/syscall_counter.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>

namespace {

// Per thread, so that the other side of a pty (a server thread) is not counted.
thread_local bool t_counting = false;
thread_local int64_t t_calls = 0;
thread_local int64_t t_polls = 0;

// RTLD_NEXT searches only the objects after this one, so a wrapper does not find itself and
// recurse. Each wrapper keeps the result in a function static, looked up on its first call.
template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Runs before the call is forwarded, so calls that fail count too. A poll goes into both tallies:
// one read and one poll give Calls 2 and Polls 1.
void Count(bool poll) {
    if (!t_counting)
        return;
    ++t_calls;
    if (poll)
        ++t_polls;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
    static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    Count(false);
    return next(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Count(false);
    return next(fd, buf, n);
}

int poll(pollfd* fds, nfds_t n, int timeout) {
    static auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
    Count(true);
    return next(fds, n, timeout);
}

int ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
    static auto next = Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    Count(true);
    return next(fds, n, timeout, mask);
}

int select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout) {
    static auto next = Next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    Count(true);
    return next(n, r, w, e, timeout);
}

int pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask) {
    static auto next =
        Next<int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*)>("pselect");
    Count(true);
    return next(n, r, w, e, timeout, mask);
}

int nanosleep(const timespec* req, timespec* rem) {
    static auto next = Next<int (*)(const timespec*, timespec*)>("nanosleep");
    Count(false);
    return next(req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* req, timespec* rem) {
    static auto next = Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    Count(false);
    return next(clock, flags, req, rem);
}

int ioctl(int fd, unsigned long request, ...) {
    static auto next = Next<int (*)(int, unsigned long, void*)>("ioctl");
    va_list args;
    va_start(args, request);
    // The variable arguments cannot be passed on as they are, so one is taken as a pointer and
    // handed over.
    void* arg = va_arg(args, void*);
    va_end(args);
    Count(false);
    return next(fd, request, arg);
}

}  // extern "C"

namespace velk::test {

SyscallCounter::SyscallCounter() {
    // Cleared before counting starts, as an earlier counter on this thread leaves its tallies
    // behind.
    Reset();
    t_counting = true;
}

SyscallCounter::~SyscallCounter() {
    t_counting = false;
}

int64_t SyscallCounter::Calls() const {
    return t_calls;
}

int64_t SyscallCounter::Polls() const {
    return t_polls;
}

// Leaves counting switched on or off as it was.
void SyscallCounter::Reset() {
    t_calls = 0;
    t_polls = 0;
}

}  // namespace velk::test
