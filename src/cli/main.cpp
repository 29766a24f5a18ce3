// velk-frame: the command-line companion of the frame editor.

#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_shell.h"
#include "cli/dissector_command.h"
#include "cli/lint_command.h"
#include "cli/match_command.h"
#include "cli/offline_commands.h"
#if VELK_FRAME_ONLINE
#include "cli/monitor_command.h"
#include "cli/module_commands.h"
#include "cli/online_commands.h"
#include "cli/transfer_commands.h"
#include "cli/verify_command.h"
#endif
#ifdef VELK_FRAME_WHOLE_PROGRAM
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#endif

namespace {

#ifdef VELK_FRAME_WHOLE_PROGRAM
// Everything but an offline command goes to the whole program beside this one,
// with the same arguments, so help, usage errors and the online commands are
// its own. Returns only when it cannot be started.
int RunWholeProgram(char** argv) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = argv[0];
    const std::string whole = (self.parent_path() / VELK_FRAME_WHOLE_PROGRAM).string();
    execv(whole.c_str(), argv);
    std::cerr << "velk-frame: cannot start " << whole << ": " << std::strerror(errno) << "\n";
    return 1;
}

// Whether word is one of this program's own commands (help is the whole
// program's: it lists them all).
bool IsOwnCommand(const CLI::App& app, const std::string& word) {
    if (word.empty() || word == "help")
        return false;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == word)
            return true;
    return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    velk::cli::ConsoleShell shell(std::cerr);
    velk::cli::CommandContext ctx(shell, std::cout, std::cerr);
    std::unique_ptr<CLI::App> app = velk::cli::MakeApp(ctx);
    // One call per family of commands.
    velk::cli::AddOfflineCommands(*app, ctx);
    velk::cli::AddMatchCommand(*app, ctx);
    velk::cli::AddLintCommand(*app, ctx);
    velk::cli::AddDissectorCommand(*app, ctx);
#if VELK_FRAME_ONLINE
    velk::cli::AddOnlineCommands(*app, ctx);
    velk::cli::AddTransferCommands(*app, ctx);
    velk::cli::AddVerifyCommands(*app, ctx);
    velk::cli::AddMonitorCommands(*app, ctx);
    velk::cli::AddModuleCommands(*app, ctx);
#endif
#ifdef VELK_FRAME_WHOLE_PROGRAM
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!IsOwnCommand(*app, velk::cli::CommandWord(*app, args)))
        return RunWholeProgram(argv);
#endif
    const int status = velk::cli::RunCommandLine(*app, ctx, argc, argv);
    std::cout.flush();
    return status;
}
