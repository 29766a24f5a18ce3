#include "cli/interrupt.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <signal.h>

#include <csignal>
#include <iterator>
#endif

namespace velk::cli {

namespace {

// Written by the handler only; read by the command.
#ifdef _WIN32
std::atomic<int> gSignal{0};
#else
volatile std::sig_atomic_t gSignal = 0;
#endif

const char* gWhatStopped = nullptr;

}  // namespace

#ifdef _WIN32

namespace {

// Set when the scope ends: a close event waits for it, since the system ends
// the process as soon as the handler returns.
HANDLE gScopeEnded = nullptr;

int SignalOfEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return kSigInt;
        case CTRL_BREAK_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return kSigTerm;
        case CTRL_CLOSE_EVENT:
            return kSigHup;
        default:
            return 0;
    }
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = SignalOfEvent(event);
    if (signal == 0)
        return FALSE;
    int none = 0;
    // A second one goes on to the default handler, which ends the program.
    if (!gSignal.compare_exchange_strong(none, signal))
        return FALSE;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The command cancels and disconnects meanwhile; the system gives it
        // a few seconds at most.
        if (gScopeEnded)
            WaitForSingleObject(gScopeEnded, INFINITE);
    }
    return TRUE;
}

}  // namespace

InterruptScope::InterruptScope() {
    gSignal = 0;
    gWhatStopped = nullptr;
    if (!gScopeEnded)
        gScopeEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(gScopeEnded);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptScope::~InterruptScope() {
    if (gScopeEnded)
        SetEvent(gScopeEnded);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

#else

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// What handled each before the scope: the next signal goes there (the
// default, or the safe save's clean-up, which then ends the program).
struct sigaction gBefore[std::size(kSignals)];

int OwnNumber(int sig) {
    switch (sig) {
        case SIGINT:
            return kSigInt;
        case SIGTERM:
            return kSigTerm;
        case SIGHUP:
            return kSigHup;
        default:
            return 0;
    }
}

extern "C" void OnSignal(int sig) {
    if (gSignal == 0)
        gSignal = OwnNumber(sig);
    // The next one, of any of the three, ends the program at once.
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == OnSignal)
            sigaction(kSignals[i], &gBefore[i], nullptr);
    }
}

}  // namespace

InterruptScope::InterruptScope() {
    gSignal = 0;
    gWhatStopped = nullptr;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaddset(&sa.sa_mask, s);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &gBefore[i]);
        // Ignored by whoever started us (nohup): it stays so.
        if (gBefore[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &sa, nullptr);
    }
}

InterruptScope::~InterruptScope() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &gBefore[i], nullptr);
}

#endif

int InterruptScope::Signal() {
    return gSignal;
}

bool InterruptScope::StopHere(const char* what) {
    if (!Interrupted())
        return false;
    if (!gWhatStopped)
        gWhatStopped = what ? what : "";
    return true;
}

bool InterruptScope::Stopped() {
    return gWhatStopped != nullptr;
}

const char* InterruptScope::WhatStopped() {
    return gWhatStopped ? gWhatStopped : "";
}

int InterruptScope::Status() {
    return 128 + Signal();
}

const char* InterruptScope::SignalName(int signal) {
    switch (signal) {
        case kSigInt:
            return "SIGINT";
        case kSigTerm:
            return "SIGTERM";
        case kSigHup:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace velk::cli
