#pragma once

// velk-frame lint FILE.frm: what in a frame file cannot work on the line,
// one finding a line ("frame 3 POLL: ..."). Exit status 0 when nothing is
// found, 1 with findings, 2 on wrong usage or a file that cannot be read.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

void AddLintCommand(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
