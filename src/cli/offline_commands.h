#pragma once

// velk-frame's offline commands: new, show, export, import, dwn, diff. Each
// returns 0 done, 1 failed (its message is on the error stream); diff returns
// 0 when no field differs and 1 otherwise.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

void AddOfflineCommands(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
