#pragma once

// velk-frame match FILE.frm --channel 232|422 HEX...: which frame of the
// file a frame seen on the line is (the monitor's matcher, offline).

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console_shell.h"

namespace velk::cli {

bool IsMatchCommand(std::string_view word);

// args: the command word and its arguments. 0 when a frame matches (each
// printed as "match: 3 POLL"), 1 when none does ("no frame: ..." names where
// the nearest failed) or the file cannot be read, 2 wrong usage.
int RunMatchCommand(const std::vector<std::string>& args, ConsoleShell& shell, std::ostream& out,
                    std::ostream& err);

const char* MatchCommandUsage();

}  // namespace velk::cli
