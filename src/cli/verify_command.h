#pragma once

// velk-frame verify: a module's channel read back and compared with a file.
//   --port DEVICE verify --slot N [--params|--frames|--all] FILE.frm
// The file's channel is read from the module in slot N into memory (nothing
// on disk changes) and every field that differs is printed as diff prints
// it. Exit status 0 when none does, 1 when one does or the read failed.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iosfwd>

#include "cli/command_line.h"
#include "document/frame_document.h"
#include "link/link_session.h"
#include "online/online_choices.h"
#include "platform/shell.h"

namespace velk::cli {

void AddVerifyCommands(CLI::App& app, CommandContext& ctx);

// On a connected link: reads target (slot, channel, option) back, prints the
// differences with document on out and gives the exit status.
int VerifyChannel(LinkSession& link, const Image& document, const LinkTarget& target,
                  std::ostream& out);

}  // namespace velk::cli
