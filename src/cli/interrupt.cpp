#include "cli/interrupt.h"

#include <signal.h>

namespace velk::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

}  // namespace

InterruptScope::InterruptScope(Signals signals)
    : terminateToo_(signals == Signals::InterruptAndTerminate) {
    gInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    // Back to the default after the first: the second one ends the program.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    if (terminateToo_)
        sigaction(SIGTERM, &sa, &oldTerm_);
}

InterruptScope::~InterruptScope() {
    sigaction(SIGINT, &oldInt_, nullptr);
    if (terminateToo_)
        sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool InterruptScope::Interrupted() {
    return gInterrupted != 0;
}

}  // namespace velk::cli
