// velk-frame: the command-line companion of the frame editor.

#include <iostream>
#include <string>
#include <vector>

#include "cli/console_shell.h"
#include "cli/match_command.h"
#include "cli/offline_commands.h"
#include "res/version.h"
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
#endif

void Usage(std::ostream& out) {
    out << "usage: velk-frame COMMAND ARGS...\n"
           "       velk-frame --help | --version\n\n"
           "Offline commands:\n"
        << velk::cli::OfflineCommandsUsage() << velk::cli::MatchCommandUsage();
#if VELK_FRAME_ONLINE
    out << "\nOnline commands:\n"
        << velk::cli::OnlineCommandsUsage() << velk::cli::TransferCommandsUsage()
        << velk::cli::VerifyCommandUsage() << velk::cli::MonitorCommandUsage()
        << velk::cli::ModuleCommandsUsage();
#endif
    out << "\nA message of the editor is printed as CAPTION: TEXT on standard error and the\n"
           "command ends with status 1; wrong usage ends with status 2.\n";
}

#if VELK_FRAME_ONLINE
// The online commands come after the options that name the port and the CPU;
// a file argument further on never counts as a command.
std::string CommandAfterGlobalOptions(const std::vector<std::string>& args) {
    size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0)
        i += (args[i] == "--port" || args[i] == "--cpu" || args[i] == "--slot" ||
              args[i] == "--channel" || args[i] == "--location" || args[i] == "--set")
                 ? 2
                 : 1;
    return i < args.size() ? args[i] : std::string();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef VELK_FRAME_WHOLE_PROGRAM
    if (args.empty() || !velk::cli::IsOfflineCommand(args[0]))
        return RunWholeProgram(argv);
#endif
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        Usage(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "velk-frame " << velk::res::kVersion << "\n";
        return 0;
    }
    velk::cli::ConsoleShell shell(std::cerr);
    int status = 2;
    if (velk::cli::IsOfflineCommand(args[0])) {
        status = velk::cli::RunOfflineCommand(args, shell, std::cout, std::cerr);
    } else {
#if VELK_FRAME_ONLINE
        const std::string command = CommandAfterGlobalOptions(args);
        if (velk::cli::IsOnlineCommand(command)) {
            status = velk::cli::RunOnlineCommand(args, shell, std::cout, std::cerr);
            std::cout.flush();
            return status;
        }
        if (velk::cli::IsVerifyCommand(command)) {
            shell.drawProgress = true;
            status = velk::cli::RunVerifyCommand(args, shell, std::cout, std::cerr);
            std::cout.flush();
            return status;
        }
        if (velk::cli::IsMonitorCommand(command)) {
            status = velk::cli::RunMonitorCommand(args, shell, std::cout, std::cerr);
            std::cout.flush();
            return status;
        }
        if (velk::cli::IsTransferCommand(command)) {
            shell.drawProgress = true;
            status = velk::cli::RunTransferCommand(args, shell, std::cout, std::cerr);
            std::cout.flush();
            return status;
        }
        if (velk::cli::IsModuleCommand(command)) {
            shell.drawProgress = true;
            status = velk::cli::RunModuleCommand(args, shell, std::cout, std::cerr);
            std::cout.flush();
            return status;
        }
#endif
        std::cerr << "velk-frame: unknown command '" << args[0] << "'\n";
        Usage(std::cerr);
        return 2;
    }
    std::cout.flush();
    return status;
}
