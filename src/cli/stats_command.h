#pragma once

// velk-frame stats [--match FILE.frm] [--json] CAPTURE.pcapng: how often
// each frame of the file came in a monitor capture, its bytes, times, rate
// and spacing; the same for the rows no frame names and for each direction;
// with --match the nearest misses counted. --json prints one object.
// Exit status 0, 1 when a file cannot be read (or holds another channel's
// frames), 2 for wrong usage.

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "cli/command_line.h"
#include "document/frame_document.h"
#include "platform/shell.h"

namespace velk::cli {

// The frame file whose frames name a channel's rows: false (a line on err)
// when it cannot be read or holds the frames of another channel.
bool LoadMatchDocument(const std::string& path, int channel, platform::Shell& shell,
                       std::ostream& err, Image& document);

void AddStatsCommand(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
