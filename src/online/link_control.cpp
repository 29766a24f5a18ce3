#include "online/link_control.h"

#include <cstdio>

#include "link/link_result.h"
#include "link/transaction.h"
#include "res/string_table.h"

namespace velk {

namespace {

char ChannelDigit(const LinkTarget& target, char for232, char forOther) {
    return target.channel == kChannel232 ? for232 : forOther;
}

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

bool Confirmed(AppState& app, platform::WindowRef owner, const std::string& text,
               const char* caption) {
    return app.shell.Message(owner, text, std::string(caption), platform::Icon::Question,
                             platform::Buttons::OkCancel) == platform::Answer::Ok;
}

}  // namespace

std::string StartLinkChars(const LinkTarget& target) {
    return LinkChars('3', target, ChannelDigit(target, '0', '1'));
}

std::string StopLinkChars(const LinkTarget& target) {
    return LinkChars('1', target, ChannelDigit(target, '0', '1'));
}

std::string LoopbackChars(const LinkTarget& target) {
    return LinkChars('1', target, ChannelDigit(target, '2', '3'));
}

void StartLink(AppState& app, platform::WindowRef owner, LinkTarget target) {
    if (!Confirmed(app, owner,
                   Question("Do you start the communication with rs%d port in link %d?", target),
                   "Start")) {
        return;
    }
    const LinkResult result = Exchange(app, owner, StartLinkChars(target));
    if (result == LinkResult::Success) {
        app.shell.Message(owner, res::LoadString(res::str::kStartLinkEnd),
                          std::string(res::LoadString(res::str::kStartLink)),
                          platform::Icon::Information);
    } else {
        ShowLinkResult(app, result, owner);
    }
}

bool StopLink(AppState& app, platform::WindowRef owner, LinkTarget target, int confirm) {
    if (confirm &&
        !Confirmed(app, owner,
                   Question("Do you stop the communication with rs%d port in link %d?", target),
                   "Stop")) {
        return false;
    }
    const LinkResult result = Exchange(app, owner, StopLinkChars(target));
    if (result != LinkResult::Success) {
        ShowLinkResult(app, result, owner);
        return false;
    }
    if (confirm) {
        app.shell.Message(owner, res::LoadString(res::str::kStopLinkEnd),
                          std::string(res::LoadString(res::str::kStopLink)),
                          platform::Icon::Information);
    }
    return true;
}

bool RunLoopbackTest(AppState& app, platform::WindowRef owner, LinkTarget target, int confirm) {
    if (confirm &&
        !Confirmed(app, owner,
                   Question("Do you start the diagnostic test with rs%d port in link %d?", target),
                   "Diagnostic Test")) {
        return false;
    }
    const LinkResult result = Exchange(app, owner, LoopbackChars(target));
    if (confirm) {
        const int text =
            result == LinkResult::Success ? res::str::kLoopbackComplete : res::str::kLoopbackFailed;
        app.shell.Message(owner, res::LoadString(text),
                          std::string(res::LoadString(res::str::kLoopback)),
                          platform::Icon::Information);
    }
    return true;
}

}  // namespace velk
