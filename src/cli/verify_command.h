#pragma once

// velk-frame verify: a module's channel read back and compared with a file.
//   --port DEVICE verify --slot N [--params|--frames|--all] FILE.frm
// The file's channel is read from the module in slot N into memory (nothing
// on disk changes) and every field that differs is printed as diff prints
// it. Exit status 0 when none does, 1 when one does or the read failed.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "document/frame_document.h"
#include "link/link_session.h"
#include "online/online_choices.h"
#include "platform/shell.h"

namespace velk::cli {

bool IsVerifyCommand(std::string_view word);

// args: the words after the program name.
int RunVerifyCommand(const std::vector<std::string>& args, platform::Shell& shell,
                     std::ostream& out, std::ostream& err);

// On a connected link: reads target (slot, channel, option) back, prints the
// differences with document on out and gives the exit status.
int VerifyChannel(LinkSession& link, const Image& document, int32_t portIndex,
                  const LinkTarget& target, std::ostream& out);

const char* VerifyCommandUsage();

}  // namespace velk::cli
