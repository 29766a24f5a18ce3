#pragma once

// velk-frame's transfer and link-control commands over a serial device:
//   --port DEVICE write --slot N [--params|--frames|--all] FILE.frm
//   --port DEVICE read --slot N --channel 232|422 [--params|--frames|--all] FILE.frm
//   --port DEVICE run|stop|loopback --slot N --channel 232|422
// Questions are answered yes and shown on stdout as "CAPTION: TEXT"; the
// editor's other messages go to the given shell; block transfers draw a
// progress bar on stderr.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace velk::cli {

bool IsTransferCommand(std::string_view word);

// args: the words after the program name. Returns the exit status: 0 done,
// 1 the operation failed (its message was shown), 2 a usage error.
int RunTransferCommand(const std::vector<std::string>& args, platform::Shell& shell,
                       std::ostream& out, std::ostream& err);

const char* TransferCommandsUsage();

}  // namespace velk::cli
