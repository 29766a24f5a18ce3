#pragma once

// velk-frame match FILE.frm --channel 232|422 HEX...: which frame of the
// file a frame seen on the line is (the monitor's matcher, offline).

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace velk::cli {

// match: 0 when a frame matches (each printed as "match: 3 POLL"), 1 when
// none does ("no frame: ..." names where the nearest failed) or the file
// cannot be read, 2 wrong usage.
void AddMatchCommand(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
