#pragma once

// velk-frame's online commands: connect and version over a serial device.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/console_shell.h"
#include "link/link_session.h"
#include "link/outcome.h"
#include "platform/settings.h"
#include "platform/shell.h"

namespace velk::cli {

// velk-frame keeps no settings of its own: COMn maps through VELK_COM<n> or to
// the default device (on Windows COMn is the system's own).
class NoSettings final : public platform::Settings {
  public:
    bool GroupExists(std::string_view) override { return false; }
    std::optional<std::string> Value(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    bool SetValue(std::string_view, std::string_view, std::string_view) override { return false; }
};

// What an online command was given: the command and the shared options.
struct OnlineArgs {
    std::string command;              // "connect", "version", ...
    std::string device;               // --port: a device path or COMn
    int slot = -1;                    // --slot N (0..55)
    int cpuMode = 0;                  // --cpu a|b: 1 CPU-A, 2 CPU-B; 0 stand-alone
    std::ostream* err = nullptr;      // velk-frame's own lines (which device, why)
    ConsoleShell* console = nullptr;  // where a line follows the editor's message
};

OnlineArgs OnlineArgsOf(const CommandContext& ctx, std::string command);

// The editor's connect sequence on DEVICE (COMn maps as the editor maps it):
// open, the CPU when one was asked for, PLC type and Connect. Failures are
// shown through the session's shell and the port is closed again.
Outcome ConnectOnline(LinkSession& link, const OnlineArgs& args);

// Disconnects and closes; a failure (after the "Terminated" box) when the PLC
// did not acknowledge. A line that hung up is only closed: a failure, said
// once on err (when given) with the device.
Outcome DisconnectOnline(LinkSession& link, std::ostream& out, bool announce,
                         std::ostream* err = nullptr);

// velk-frame's exit status for what a command came to: 0 on success, 1
// otherwise (its message was shown); a cancel for a signal (InterruptScope)
// is 128 + the signal's number.
int ExitStatus(const Outcome& outcome);

// Runs an online command with the signals noted (InterruptScope) and the
// progress bars drawn when the error stream is a terminal, and gives its
// status. When it stopped for a signal a line says what that meant; a
// signal that came after the last place it could stop changed nothing, and
// a line says that. whenStopped ends the line of a stop ("; F was left as
// it was").
int RunInterruptible(CommandContext& ctx, const std::function<int()>& command,
                     const std::string& whenStopped = "");

// The place right after the connect where a command stops for a signal
// before its own requests: true when it does (it then disconnects).
bool StopBeforeTheCommand();

// connect and version.
void AddOnlineCommands(CLI::App& app, CommandContext& ctx);

}  // namespace velk::cli
