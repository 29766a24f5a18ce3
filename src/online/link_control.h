#pragma once

// Start, stop and loopback of one channel of a module: single exchanges that
// move no data.

#include <string>

#include "link/link_session.h"
#include "link/outcome.h"
#include "online/online_choices.h"
#include "platform/shell.h"

namespace velk {

// Characters between STX and the checksum.
std::string StartLinkChars(const LinkTarget& target);
std::string StopLinkChars(const LinkTarget& target);
std::string LoopbackChars(const LinkTarget& target);

// Asks, sends Start link, reports the outcome. Cancelled when declined.
Outcome StartLink(LinkSession& link, platform::WindowRef owner, LinkTarget target);
// Success exactly when the module acknowledged; Cancelled when declined.
Outcome StopLink(LinkSession& link, platform::WindowRef owner, LinkTarget target, int confirm);
// Success when the module passed the test, a failure with the exchange's
// result when not, Cancelled when the question was declined. With confirm
// the verdict is shown either way.
Outcome RunLoopbackTest(LinkSession& link, platform::WindowRef owner, LinkTarget target,
                        int confirm);

}  // namespace velk
