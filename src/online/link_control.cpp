#include "online/link_control.h"

#include <cstdio>

#include "link/link_result.h"
#include "link/transaction.h"
#include "online/link_messages.h"
#include "res/string_table.h"

namespace velk {

namespace {

char ChannelDigit(const LinkTarget& target, char for232, char forOther) {
    return target.channel == kChannel232 ? for232 : forOther;
}

// The order is fixed: 'z', the sub-command, the slot, a '0', then the channel digit. Start on
// channel 232 gives "z3", the slot characters and "00".
std::string LinkChars(char sub, const LinkTarget& target, char channelDigit) {
    std::string chars = "z";
    chars += sub;
    chars += SlotHex(target.slot);
    chars += '0';
    chars += channelDigit;
    return chars;
}

// "... rs%d port in link %d?" with the channel and the slot.
std::string Question(const char* format, const LinkTarget& target) {
    char text[160];
    std::snprintf(text, sizeof text, format, target.channel, target.slot);
    return text;
}

// Any answer other than Ok counts as declined.
bool Confirmed(LinkSession& link, platform::WindowRef owner, const std::string& text,
               const char* caption) {
    return link.shell.Message(owner, text, std::string(caption), platform::Icon::Question,
                              platform::Buttons::OkCancel) == platform::Answer::Ok;
}

}  // namespace

std::string StartLinkChars(const LinkTarget& target) {
    return LinkChars('3', target, ChannelDigit(target, '0', '1'));
}

std::string StopLinkChars(const LinkTarget& target) {
    return LinkChars('1', target, ChannelDigit(target, '0', '1'));
}

// Shares sub-command '1' with stop; the last digit alone tells them apart. Channel 232 ends in '0'
// for stop and '2' for loopback, any other channel in '1' and '3'. Changing a digit here could
// therefore turn a test into a stop.
std::string LoopbackChars(const LinkTarget& target) {
    return LinkChars('1', target, ChannelDigit(target, '2', '3'));
}

Outcome StartLink(LinkSession& link, platform::WindowRef owner, LinkTarget target) {
    if (!Confirmed(link, owner,
                   Question("Do you start the communication with rs%d port in link %d?", target),
                   "Start")) {
        return Outcome::Cancelled();
    }
    const LinkResult result = Exchange(link, owner, StartLinkChars(target));
    if (result != LinkResult::Success) {
        // The result is shown to the user here and also returned in the Outcome, so a caller that
        // shows it again would report it twice.
        ShowLinkResult(link, result, owner);
        return Outcome::Failed(result);
    }
    link.shell.Message(owner, res::LoadString(res::str::kStartLinkEnd),
                       std::string(res::LoadString(res::str::kStartLink)),
                       platform::Icon::Information);
    return Outcome::Done();
}

Outcome StopLink(LinkSession& link, platform::WindowRef owner, LinkTarget target, int confirm) {
    // With confirm 0 both the question and the completion message are skipped, but a failed
    // exchange is still shown.
    if (confirm &&
        !Confirmed(link, owner,
                   Question("Do you stop the communication with rs%d port in link %d?", target),
                   "Stop")) {
        return Outcome::Cancelled();
    }
    const LinkResult result = Exchange(link, owner, StopLinkChars(target));
    if (result != LinkResult::Success) {
        ShowLinkResult(link, result, owner);
        return Outcome::Failed(result);
    }
    if (confirm) {
        link.shell.Message(owner, res::LoadString(res::str::kStopLinkEnd),
                           std::string(res::LoadString(res::str::kStopLink)),
                           platform::Icon::Information);
    }
    return Outcome::Done();
}

Outcome RunLoopbackTest(LinkSession& link, platform::WindowRef owner, LinkTarget target,
                        int confirm) {
    if (confirm &&
        !Confirmed(link, owner,
                   Question("Do you start the diagnostic test with rs%d port in link %d?", target),
                   "Diagnostic Test")) {
        return Outcome::Cancelled();
    }
    const LinkResult result = Exchange(link, owner, LoopbackChars(target));
    // Unlike start and stop, a failure does not go through ShowLinkResult: the user sees just
    // passed or failed, and the exchange's own result travels in the Outcome. With confirm 0 this
    // function shows no verdict, so the caller has to look at the Outcome.
    if (confirm) {
        const int text =
            result == LinkResult::Success ? res::str::kLoopbackComplete : res::str::kLoopbackFailed;
        link.shell.Message(owner, res::LoadString(text),
                           std::string(res::LoadString(res::str::kLoopback)),
                           platform::Icon::Information);
    }
    return result == LinkResult::Success ? Outcome::Done() : Outcome::Failed(result);
}

}  // namespace velk
