/*
 * Tells a lost line from other poll failures, spaces the reconnect tries and words the messages
 * about the gap; it keeps no state, so the caller counts the tries and holds the times.
 */
#include "monitor/line_recovery.h"

#include "monitor/pcapng.h"

namespace velk {

bool IsLineLoss(const PollResult& result) {
    return result.TimedOut();
}

int ReconnectDelayMs(int failedTries) {
    // 0 to 9 failed tries wait 1000 ms, 10 or more wait 5000 ms.
    return failedTries < kQuickReconnectTries ? kQuickReconnectDelayMs : kSlowReconnectDelayMs;
}

std::string ClockTimeText(std::time_t when) {
    // One thread asks: the static result of localtime is safe here.
    const std::tm* local = std::localtime(&when);
    char text[16] = "??:??:??";
    if (local)
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

std::string LineLostText(const std::string& lostAt) {
    return kCaptureGapPrefix + lostAt + "; reconnecting";
}

std::string ReconnectedText(const std::string& backAt) {
    return "reconnected at " + backAt;
}

std::string GapText(const std::string& lostAt, const std::string& backAt) {
    return kCaptureGapPrefix + lostAt + "; " + ReconnectedText(backAt);
}

}  // namespace velk
