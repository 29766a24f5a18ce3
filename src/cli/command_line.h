#pragma once

// velk-frame's command line on CLI11. The options that name the line
// (--port, --slot, --cpu, --channel) belong to the program and are taken
// before or after the command; each command family adds its subcommands from
// its own file:
//
//   void AddOnlineCommands(CLI::App& app, CommandContext& ctx) {   // online_commands.cpp
//       ctx.Section("Online commands");
//       Run(AddCommand(app, ctx, "version", "the version text of the module in slot N ...",
//                      {ctx.port, ctx.slot}, {ctx.cpu}),   // needs, takes
//           ctx, [&ctx] { return RunOnline(ctx, OnlineArgsOf(ctx, "version")); });
//   }
//
// Every help text is made from these declarations: the program's --help
// lists each command with its options and description under its section, and
// COMMAND --help shows the command's own options and the shared ones it needs
// or takes. A repeated option, a missing, unknown or malformed one is a usage
// error (status 2).

#include <CLI/CLI.hpp>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/console_shell.h"

namespace velk::cli {

// Set by velk-frame, to its process id, when it hands a command line to the
// whole program (the same process after exec).
inline constexpr const char* kStartedByFrontEnv = "VELK_FRAME_FRONT_PID";

// What the shared options were given as.
struct SharedOptions {
    std::string device;  // --port: a device path or COMn
    int slot = -1;       // --slot N (0..55)
    int cpuMode = 0;     // --cpu a|b: 1 CPU-A, 2 CPU-B; 0 stand-alone
    int channel = 0;     // --channel 232|422; 0 not given
};

struct CommandContext {
    CommandContext(ConsoleShell& shellIn, std::ostream& outIn, std::ostream& errIn)
        : shell(shellIn), out(outIn), err(errIn) {}

    // The section of the program's help that the commands added next are
    // listed in; note, when given, is printed at the section's end. A
    // heading given before is continued.
    void Section(const std::string& heading, const std::string& note = "");
    // The program's help.
    std::string Usage() const;
    // A command's help.
    std::string CommandHelp(const CLI::App& sub) const;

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
    // The status when standard output could not take what the command
    // printed (lint's 1 means findings, so it takes 2).
    int outputFailedStatus = 1;
    bool outputFailureSaid = false;

    // What AddCommand and AddExclusiveFlags record for the help.
    struct Command {
        CLI::App* sub = nullptr;
        std::vector<CLI::Option*> needs, takes;
        // Flags of which at most one (exactly one when required) is given.
        std::vector<std::pair<std::vector<CLI::Option*>, bool>> exclusive;
    };
    Command* Find(const CLI::App* sub);
    const Command* Find(const CLI::App* sub) const;
    void Add(const std::string& section, Command command);

  private:
    struct SectionText {
        std::string heading, note;
        std::vector<Command> commands;
    };
    std::vector<SectionText> sections_;
    std::string current_;
};

// The program: its --help, --version and the shared options.
std::unique_ptr<CLI::App> MakeApp(CommandContext& ctx);

// A subcommand that needs the shared options in needs, may take those in
// takes and refuses the others. description is the help's text of it.
CLI::App* AddCommand(CLI::App& app, CommandContext& ctx, const std::string& name,
                     const std::string& description, std::initializer_list<CLI::Option*> needs,
                     std::initializer_list<CLI::Option*> takes);

// What runs when sub was the command.
void Run(CLI::App* sub, CommandContext& ctx, std::function<int()> command);

// A flag that may be given once.
CLI::Option* AddFlag(CLI::App* sub, const std::string& name, bool& value,
                     const std::string& description);

struct ExclusiveFlag {
    const char* name;
    bool* value;
    const char* description;
};
// Flags of which at most one may be given; with required, exactly one
// ("flash-info needs --library or --os"). The help shows them as one choice.
void AddExclusiveFlags(CLI::App* sub, CommandContext& ctx,
                       std::initializer_list<ExclusiveFlag> flags, bool required);

// Which parts of a channel a transfer takes: --params, --frames or --all (the
// default), at most one of them.
struct TransferParts {
    bool params = false, frames = false, all = false;
    // kOptionBasicParameters, kOptionFrames or kOptionAll.
    int Option() const;
};
void AddTransferPartFlags(CLI::App* sub, CommandContext& ctx, TransferParts& parts);

// Checks of an option's value, their refusal in plain words: "--slot takes a
// whole number from 0 to 55 (3.0 is not a whole number)".
CLI::Validator WholeNumber(long long min, long long max);
// A number above `above`, at most max (fractions allowed).
CLI::Validator NumberAbove(double above, double max);
// One of the words, "--channel takes 232 or 422 (485 is not one of them)".
CLI::Validator OneOf(const std::vector<std::string>& words);

// The command word of args (the words after the program name): the first
// word that is neither an option nor the value of one of app's options.
std::string CommandWord(const CLI::App& app, const std::vector<std::string>& args);

// Flushes ctx.out: true when everything printed so far has been written.
// Otherwise a line on ctx.err (once) names standard output. Every command's
// output is checked by RunCommandLine at its end; one that prints for long
// asks on the way too, to stop.
bool OutputWritten(CommandContext& ctx);

// Parses, runs the chosen command and returns the exit status: its own, 0
// for --help and --version, 2 for wrong usage (the reason on ctx.err); at
// least ctx.outputFailedStatus when its output could not be written.
int RunCommandLine(CLI::App& app, CommandContext& ctx, int argc, const char* const* argv);

}  // namespace velk::cli
