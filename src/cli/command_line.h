#pragma once

// velk-frame's command line on CLI11. The options that name the line
// (--port, --slot, --cpu, --channel) belong to the program and are taken
// before or after the command; each command family adds its subcommands from
// its own file with one call:
//
//   void AddMonitorCommand(CLI::App& app, CommandContext& ctx) {
//       CLI::App* sub = AddCommand(app, ctx, "monitor", "watch a channel",
//                                  {ctx.port, ctx.slot}, {ctx.cpu, ctx.channel});
//       auto interval = std::make_shared<int>(100);
//       sub->add_option("--interval", *interval, "...");
//       Run(sub, ctx, [&ctx, interval] { return RunMonitor(ctx, *interval); });
//   }
//   ctx.AddUsage("Online commands", "  monitor ...\n");   // the lines of --help
//
// A repeated option, a missing or unknown one is a usage error (status 2).

#include <CLI/CLI.hpp>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/console_shell.h"

namespace velk::cli {

// What the shared options were given as.
struct SharedOptions {
    std::string device;  // --port: a device path or COMn
    int slot = -1;       // --slot N (0..55)
    int cpuMode = 0;     // --cpu a|b: 1 CPU-A, 2 CPU-B; 0 stand-alone
    int channel = 0;     // --channel 232|422; 0 not given
};

struct CommandContext {
    CommandContext(ConsoleShell& shell, std::ostream& out, std::ostream& err)
        : shell(shell), out(out), err(err) {}

    // Adds the lines of a help section; a heading given before is extended.
    void AddUsage(const std::string& heading, const std::string& lines);
    std::string Usage() const;

    ConsoleShell& shell;  // the editor's messages as "CAPTION: TEXT" on err
    std::ostream& out;
    std::ostream& err;
    SharedOptions shared;
    // The shared options, for a command to say which it needs or takes.
    CLI::Option* port = nullptr;
    CLI::Option* slot = nullptr;
    CLI::Option* cpu = nullptr;
    CLI::Option* channel = nullptr;
    // The chosen command, set when it was parsed; returns the exit status.
    std::function<int()> run;

  private:
    std::vector<std::pair<std::string, std::string>> usage_;
};

// The program: its --help (the sections of ctx), --version and the shared
// options.
std::unique_ptr<CLI::App> MakeApp(CommandContext& ctx);

// A subcommand that needs the shared options in needs, may take those in
// takes and refuses the others.
CLI::App* AddCommand(CLI::App& app, CommandContext& ctx, const std::string& name,
                     const std::string& description, std::initializer_list<CLI::Option*> needs,
                     std::initializer_list<CLI::Option*> takes);

// What runs when sub was the command.
void Run(CLI::App* sub, CommandContext& ctx, std::function<int()> command);

// A flag that may be given once.
CLI::Option* AddFlag(CLI::App* sub, const std::string& name, bool& value,
                     const std::string& description);

// Which parts of a channel a transfer takes: --params, --frames or --all (the
// default), at most one of them.
struct TransferParts {
    bool params = false, frames = false, all = false;
    // kOptionBasicParameters, kOptionFrames or kOptionAll.
    int Option() const;
};
void AddTransferPartFlags(CLI::App* sub, TransferParts& parts);

// The command word of args (the words after the program name): the first
// word that is neither an option nor the value of one of app's options.
std::string CommandWord(const CLI::App& app, const std::vector<std::string>& args);

// Parses, runs the chosen command and returns the exit status: its own, 0
// for --help and --version, 2 for wrong usage (the reason on ctx.err).
int RunCommandLine(CLI::App& app, CommandContext& ctx, int argc, const char* const* argv);

}  // namespace velk::cli
