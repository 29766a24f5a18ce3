/*
 * Reads the monotonic clock, so that differences between two NowMs values stay unaffected by
 * changes to the system time.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace velk::platform {

int64_t SteadyClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velk::platform
