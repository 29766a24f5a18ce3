#pragma once

// velk-frame monitor: the frame monitor from a shell.
//   --port DEVICE monitor --slot N [--channel 232|422] [--frames K]
//                 [--seconds S] [--ascii] [--csv FILE]
// Connects, polls the channel every 20 ms as the editor's monitor does and
// prints each stored row as its five cell texts, tab-separated, one line a
// row. Ends after K rows or S seconds, at the module's end mark or on Ctrl-C
// (status 0), at a store overflow or a failed poll (status 1, the message on
// stderr). With --csv the rows collected are then saved in File Save's format.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

// monitor; its exit status: 0 ended as asked, 1 failed (its message was
// shown), 2 a usage error.
void AddMonitorCommands(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
