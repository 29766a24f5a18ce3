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
#include "cli/stats_command.h"
#if VELK_FRAME_ONLINE
#include "cli/module_commands.h"
#include "cli/monitor_command.h"
#include "cli/online_commands.h"
#include "cli/transfer_commands.h"
#include "cli/verify_command.h"
#endif
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/win32_text.h"
#endif
#if defined(VELK_FRAME_WHOLE_PROGRAM) || defined(VELK_FRAME_HELPER)
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#endif
#ifdef VELK_FRAME_HELPER
#include "res/version.h"
#endif

namespace {

#ifdef _WIN32
// The arguments in UTF-8, as every name in the program is. The program's
// manifest makes the narrow command line UTF-8 too, but only from Windows 10
// 1903 on; the wide one is right everywhere.
class Utf8Arguments {
  public:
    Utf8Arguments(int& argc, char**& argv) {
        int n = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
        if (!wide)
            return;  // keep the narrow ones
        for (int i = 0; i < n; ++i)
            args_.push_back(velk::platform::Utf8FromWide(wide[i]));
        LocalFree(wide);
        for (std::string& a : args_)
            pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
        argc = n;
        argv = pointers_.data();
    }

  private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

// Output byte for byte as on Linux: no CR put before each LF of JSON, CSV or
// show, none taken from input; on a console, UTF-8 text shown as such. The
// console's own code page comes back at the end.
class BinaryUtf8Console {
  public:
    BinaryUtf8Console() {
        for (FILE* f : {stdin, stdout, stderr})
            _setmode(_fileno(f), _O_BINARY);
        oldOutput_ = GetConsoleOutputCP();
        if (oldOutput_ != 0 && oldOutput_ != CP_UTF8)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~BinaryUtf8Console() {
        if (oldOutput_ != 0 && oldOutput_ != CP_UTF8)
            SetConsoleOutputCP(oldOutput_);
    }

  private:
    UINT oldOutput_ = 0;  // 0: no console
};
#endif

#ifdef VELK_FRAME_WHOLE_PROGRAM
// Everything but an offline command goes to the whole program, with the same
// arguments, so help, usage errors and the online commands are
// its own. Returns only when it cannot be started.
int RunWholeProgram(char** argv) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        self = argv[0];
    const std::filesystem::path bin = self.parent_path();
    // Installed, it is among the package's internal programs; in a build
    // tree, beside this one.
    std::filesystem::path whole = bin / VELK_FRAME_WHOLE_PROGRAM;
#ifdef VELK_FRAME_HELPER_DIR
    const std::filesystem::path installed = bin / VELK_FRAME_HELPER_DIR / VELK_FRAME_WHOLE_PROGRAM;
    if (std::filesystem::is_regular_file(installed, ec))
        whole = installed.lexically_normal();
#endif
    // The whole program's help and usage errors are velk-frame's own only
    // when velk-frame started it; the mark names this process.
    const std::string mark = std::to_string(getpid());
    setenv(velk::cli::kStartedByFrontEnv, mark.c_str(), 1);
    execv(whole.c_str(), argv);
    std::cerr << "velk-frame: cannot start " << whole.string() << ": " << std::strerror(errno)
              << "\n";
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

#ifdef VELK_FRAME_HELPER
// Started by hand rather than by velk-frame: say what this program is, and
// pretend to be no other.
int RunAsHelperAlone(int argc, char** argv) {
    const std::string word = argc > 1 ? argv[1] : "";
    const std::string name = "velk-frame-online";
    if (argc == 2 && word == "--version") {
        std::cout << name << " " << velk::res::kVersion << "\n";
        return 0;
    }
    const bool help = argc == 2 && (word == "--help" || word == "-h");
    (help ? std::cout : std::cerr)
        << name << ": the online half of velk-frame, which starts it for its online\n"
        << "commands; it is not run by itself. Run velk-frame --help for the commands.\n";
    return help ? 0 : 2;
}

bool StartedByFrontEnd() {
    const char* mark = std::getenv(velk::cli::kStartedByFrontEnv);
    const bool ours = mark && std::string(mark) == std::to_string(getpid());
    unsetenv(velk::cli::kStartedByFrontEnv);
    return ours;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef VELK_FRAME_HELPER
    if (!StartedByFrontEnd())
        return RunAsHelperAlone(argc, argv);
#endif
#ifdef _WIN32
    static BinaryUtf8Console console;
    Utf8Arguments utf8(argc, argv);
#endif
    velk::cli::ConsoleShell shell(std::cerr);
    velk::cli::CommandContext ctx(shell, std::cout, std::cerr);
    std::unique_ptr<CLI::App> app = velk::cli::MakeApp(ctx);
    // One call per family of commands.
    velk::cli::AddOfflineCommands(*app, ctx);
    velk::cli::AddMatchCommand(*app, ctx);
    velk::cli::AddLintCommand(*app, ctx);
    velk::cli::AddDissectorCommand(*app, ctx);
    velk::cli::AddStatsCommand(*app, ctx);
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
