#pragma once

// velk-frame's flash and mode commands over a serial device:
//   --port DEVICE os-download --slot N FILE.bin [--no-wait]
//   --port DEVICE flash-write --slot N FILE.lib
//   --port DEVICE flash-info --slot N --library|--os
//   --port DEVICE mode --slot N [--location local|remote]
//                      [--set rs232=MODE,rs422=MODE,channel=stand-alone|interlock]
// As the other online commands: the editor's questions answered yes and
// printed on stdout, success texts on stdout, other messages on stderr,
// progress on stderr, exit status from what the operation came to. Ctrl-C
// during a transfer cancels it as the progress window's Cancel button would.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

// os-download, flash-write, flash-info, mode. Exit status 0 done, 1 the
// operation failed, was refused or cancelled (its message was shown), 2 a
// usage error.
void AddModuleCommands(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
