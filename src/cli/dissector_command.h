#pragma once

// velk-frame dissector FILE.frm > velk.lua: a Wireshark dissector that names
// the packets of a monitor capture by the file's frames. Exit status 0 when
// written, 1 when the file cannot be read, 2 on wrong usage.

#include <CLI/CLI.hpp>

#include "cli/command_line.h"

namespace velk::cli {

void AddDissectorCommand(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
