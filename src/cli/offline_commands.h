#pragma once

// velk-frame's offline commands: new, show, export, import, dwn, diff.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console_shell.h"

namespace velk::cli {

bool IsOfflineCommand(std::string_view word);

// args: the command word and its arguments. Returns the exit status from
// what the command did: 0 done, 1 failed (its message is on err), 2 wrong
// usage. diff returns 0 when no field differs and 1 otherwise.
int RunOfflineCommand(const std::vector<std::string>& args, ConsoleShell& shell, std::ostream& out,
                      std::ostream& err);

const char* OfflineCommandsUsage();

}  // namespace velk::cli
