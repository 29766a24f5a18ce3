#pragma once

// velk-frame's transfer and link-control commands over a serial device:
//   --port DEVICE write --slot N [--params|--frames|--all] FILE.frm
//   --port DEVICE read --slot N --channel 232|422 [--params|--frames|--all] FILE.frm
//   --port DEVICE run|stop|loopback --slot N --channel 232|422
// Questions are answered yes and shown on stdout as "CAPTION: TEXT"; the
// editor's other messages go to the given shell; block transfers draw a
// progress bar on stderr.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

void AddTransferCommands(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
