#pragma once

// Start, stop and loopback of one channel of a module: single exchanges that
// move no data.

#include <string>

#include "app/app_state.h"
#include "platform/shell.h"

namespace velk {

// Characters between STX and the checksum.
std::string StartLinkChars(const LinkTarget& target);
std::string StopLinkChars(const LinkTarget& target);
std::string LoopbackChars(const LinkTarget& target);

// Asks, sends Start link, reports the outcome.
void StartLink(AppState& app, platform::WindowRef owner, LinkTarget target);
// True exactly when the module acknowledged; false when declined or failed.
bool StopLink(AppState& app, platform::WindowRef owner, LinkTarget target, int confirm);
// False when the question was declined, true otherwise.
bool RunLoopbackTest(AppState& app, platform::WindowRef owner, LinkTarget target, int confirm);

}  // namespace velk
