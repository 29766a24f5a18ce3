#pragma once

// A monitor that rides out a lost line (a pulled cable, a restarted device
// server or simulator): which failed polls lose the line, how often to try
// again, and what the monitor says meanwhile.

#include <ctime>
#include <string>

#include "monitor/monitor_poll.h"

namespace velk {

// Nothing answered within the time, or the port hung up. A wrong checksum or
// a refusing NAK is an answer: the line is there.
bool IsLineLoss(const PollResult& result);

// Tries at one-second spacing before they come every five seconds.
inline constexpr int kQuickReconnectTries = 10;
inline constexpr int kQuickReconnectDelayMs = 1000;
inline constexpr int kSlowReconnectDelayMs = 5000;
// The wait before the next try, after failedTries tries that failed.
int ReconnectDelayMs(int failedTries);

// The local time of day, "21:04:05".
std::string ClockTimeText(std::time_t when);
// "line lost at 21:04:05; reconnecting"
std::string LineLostText(const std::string& lostAt);
// "reconnected at 21:04:12"
std::string ReconnectedText(const std::string& backAt);
// The capture's comment on the gap: "line lost at 21:04:05; reconnected at
// 21:04:12" (it begins with kCaptureGapPrefix).
std::string GapText(const std::string& lostAt, const std::string& backAt);

}  // namespace velk
