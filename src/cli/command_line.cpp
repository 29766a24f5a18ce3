#include "cli/command_line.h"

#include <map>
#include <ostream>

#include "document/frame_document.h"
#include "link/transaction.h"
#include "online/read_write.h"
#include "res/version.h"

namespace velk::cli {

namespace {

// The program's help is the sections the families gave; a command's own
// help is CLI11's.
class HelpFormatter final : public CLI::Formatter {
  public:
    explicit HelpFormatter(const CommandContext& ctx) : ctx_(ctx) {}
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        if (app->get_parent() == nullptr)
            return ctx_.Usage();
        return CLI::Formatter::make_help(app, std::move(name), mode);
    }

  private:
    const CommandContext& ctx_;
};

}  // namespace

void CommandContext::AddUsage(const std::string& heading, const std::string& lines) {
    for (auto& [h, text] : usage_) {
        if (h == heading) {
            text += lines;
            return;
        }
    }
    usage_.emplace_back(heading, lines);
}

std::string CommandContext::Usage() const {
    std::string text =
        "usage: velk-frame [--port DEVICE] [--slot N] [--channel 232|422] [--cpu a|b]\n"
        "                  COMMAND ARGS...\n"
        "       velk-frame --help | --version | COMMAND --help\n\n";
    for (const auto& [heading, lines] : usage_)
        text += heading + ":\n" + lines + "\n";
    text +=
        "The options before COMMAND may also follow it. A message of the editor is printed\n"
        "as CAPTION: TEXT on standard error and the command ends with status 1; wrong\n"
        "usage ends with status 2.\n";
    return text;
}

std::unique_ptr<CLI::App> MakeApp(CommandContext& ctx) {
    auto app = std::make_unique<CLI::App>("the command-line companion of the frame editor",
                                          "velk-frame");
    app->allow_windows_style_options(false);  // on Windows too, /tmp/x.frm is a file
    app->formatter(std::make_shared<HelpFormatter>(ctx));
    app->set_version_flag("--version", std::string("velk-frame ") + res::kVersion);
    // Options given after the command go to the program's.
    app->fallthrough();
    SharedOptions& s = ctx.shared;
    ctx.port = app->add_option("--port", s.device, "a device path or COMn")
                   ->type_name("DEVICE");
    ctx.slot = app->add_option("--slot", s.slot, "the module's slot")
                   ->type_name("N")
                   ->check(CLI::Range(0, 55));
    ctx.cpu = app->add_option("--cpu", s.cpuMode, "the CPU of a redundant PLC")
                  ->type_name("a|b")
                  ->transform(CLI::CheckedTransformer(
                      std::map<std::string, int>{{"a", kCpuA}, {"b", kCpuB}}, CLI::ignore_case));
    ctx.channel =
        app->add_option("--channel", s.channel, "the module's side")
            ->type_name("232|422")
            ->transform(CLI::CheckedTransformer(
                std::map<std::string, int>{{"232", kChannel232}, {"422", kChannel422}}));
    // "help" as a command, as before.
    CLI::App* help = app->add_subcommand("help", "this text");
    help->callback([&ctx] {
        ctx.run = [&ctx] {
            ctx.out << ctx.Usage();
            return 0;
        };
    });
    return app;
}

CLI::App* AddCommand(CLI::App& app, CommandContext& ctx, const std::string& name,
                     const std::string& description, std::initializer_list<CLI::Option*> needs,
                     std::initializer_list<CLI::Option*> takes) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->fallthrough();
    for (CLI::Option* o : {ctx.port, ctx.slot, ctx.cpu, ctx.channel}) {
        bool needed = false, taken = false;
        for (CLI::Option* n : needs)
            needed = needed || n == o;
        for (CLI::Option* t : takes)
            taken = taken || t == o;
        if (needed)
            sub->needs(o);
        else if (!taken)
            sub->excludes(o);
    }
    return sub;
}

void Run(CLI::App* sub, CommandContext& ctx, std::function<int()> command) {
    sub->callback([&ctx, command = std::move(command)] { ctx.run = command; });
}

CLI::Option* AddFlag(CLI::App* sub, const std::string& name, bool& value,
                     const std::string& description) {
    return sub->add_flag(name, value, description)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

std::string CommandWord(const CLI::App& app, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (w == "--")
            return {};  // only operands follow
        if (w.size() < 2 || w[0] != '-')
            return w;
        if (w.find('=') != std::string::npos)
            continue;
        const CLI::Option* o = app.get_option_no_throw(w);
        if (o && o->get_items_expected_min() > 0)
            ++i;
    }
    return {};
}

namespace {

// CLI11's words, where ours say it plainer.
std::string UsageError(const CLI::ParseError& e) {
    const std::string what = e.what();
    const std::string repeated = ": At Most 1 required but received ";
    const size_t at = what.find(repeated);
    if (at != std::string::npos && what.rfind("--", 0) == 0)
        return what.substr(0, at) + " may be given only once";
    return what;
}

}  // namespace

int RunCommandLine(CLI::App& app, CommandContext& ctx, int argc, const char* const* argv) {
    const std::string word = CommandWord(app, std::vector<std::string>(argv + 1, argv + argc));
    bool known = word.empty();
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        known = known || sub->get_name() == word;
    if (!known) {
        ctx.err << "velk-frame: unknown command '" << word << "'\n"
                << "Run velk-frame --help for the commands.\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e, ctx.out, ctx.err);
        ctx.err << "velk-frame: " << UsageError(e) << "\n"
                << "Run velk-frame --help for the commands.\n";
        return 2;
    }
    if (!ctx.run) {
        ctx.err << "velk-frame: a command is needed\n" << ctx.Usage();
        return 2;
    }
    return ctx.run();
}

int TransferParts::Option() const {
    return params ? kOptionBasicParameters : frames ? kOptionFrames : kOptionAll;
}

void AddTransferPartFlags(CLI::App* sub, TransferParts& parts) {
    CLI::Option* p = AddFlag(sub, "--params", parts.params, "the basic parameters only");
    CLI::Option* f = AddFlag(sub, "--frames", parts.frames, "the frames only");
    CLI::Option* all = AddFlag(sub, "--all", parts.all, "both (the default)");
    p->excludes(f)->excludes(all);
    f->excludes(all);
}

}  // namespace velk::cli
