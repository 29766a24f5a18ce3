/*
 * Declares the velk-frame command line on CLI11, checks it and starts the chosen command. MakeApp
 * comes first, since it creates the shared options that AddCommand sorts for each command; Run and
 * the flag helpers then complete the command. Each declaration goes both to CLI11, which enforces
 * it, and to CommandContext, which builds the help from it. Parsing only stores the work in
 * ctx.run; RunCommandLine calls it once the last checks have passed. Wrong usage gives status 2,
 * and lost output can raise a command's status.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "document/frame_document.h"
#include "link/transaction.h"
#include "online/read_write.h"
#include "options/command_words.h"
#include "port/net_address.h"
#include "res/version.h"

namespace velk::cli {

namespace {

constexpr size_t kWidth = 80;
// Where a description starts in a list of commands or options.
constexpr size_t kTextColumn = 28;

// first is the column the text starts at, already filled by the caller; indent applies to the
// lines after it.
std::string Wrap(const std::string& words, size_t first, size_t indent) {
    return options::Wrap(words, first, indent, kWidth);
}

// "  term      description", the description at kTextColumn, on the next
// line when the term is too long.
std::string Entry(const std::string& term, const std::string& description) {
    std::string line = "  " + term;
    if (description.empty())
        return line + "\n";
    // At least two spaces must separate term and description: a line of 26 characters still fits
    // before column 28, one of 27 sends the description to the next line.
    if (line.size() + 2 > kTextColumn)
        line.append(1, '\n').append(kTextColumn, ' ');
    else
        line += std::string(kTextColumn - line.size(), ' ');
    return line + Wrap(description, kTextColumn, kTextColumn) + "\n";
}

bool IsFlag(const CLI::Option* o) {
    return o->get_items_expected_max() == 0;
}

// "--slot N", "--ascii", "FILE.frm", "HEX..."
std::string OptionTerm(const CLI::Option* o) {
    // An option that has both a positional name and a dashed one counts as an option, not as an
    // operand.
    if (o->get_positional() && !o->nonpositional()) {
        std::string name = o->get_name(true);
        return o->get_items_expected_max() > 1 ? name + "..." : name;
    }
    std::string name = o->get_name();
    if (!IsFlag(o))
        name.append(" ").append(o->get_type_name());
    return name;
}

// "[term]", for what may be left out.
std::string Bracketed(const std::string& term) {
    std::string text;
    text.reserve(term.size() + 2);
    text.append(1, '[').append(term).append(1, ']');
    return text;
}

// Compares pointers, so it finds this very option and not one of the same name. List is a
// parameter because some lists hold pointers to const and others do not.
template <typename List>
bool Contains(const List& list, const CLI::Option* o) {
    return std::find(list.begin(), list.end(), o) != list.end();
}

// The command's words in the order of its synopsis: the shared options it
// needs, those it may take, its own options and choices, its operands.
std::vector<std::string> SynopsisWords(const CommandContext& ctx,
                                       const CommandContext::Command& c) {
    std::vector<std::string> words;
    // Walking this fixed list instead of c.needs gives the synopses one order, whatever order a
    // command was declared in.
    for (CLI::Option* o : {ctx.port, ctx.slot, ctx.channel, ctx.cpu})
        if (Contains(c.needs, o))
            words.push_back(OptionTerm(o));
    for (CLI::Option* o : {ctx.port, ctx.slot, ctx.channel, ctx.cpu})
        if (Contains(c.takes, o))
            words.push_back(Bracketed(OptionTerm(o)));
    // done holds the flags already written as part of a choice, so the other members of a group
    // are not listed again.
    std::vector<const CLI::Option*> done;
    std::vector<std::string> operands;
    for (const CLI::Option* o : c.sub->get_options()) {
        if (o == c.sub->get_help_ptr() || Contains(done, o))
            continue;
        // Operands are set aside and appended at the end, even when they were declared before an
        // option.
        if (o->get_positional() && !o->nonpositional()) {
            operands.push_back(o->get_required() ? OptionTerm(o) : Bracketed(OptionTerm(o)));
            continue;
        }
        bool grouped = false;
        // The whole group is written when its first member turns up. The flags of
        // AddTransferPartFlags become [--params|--frames|--all], in brackets because that group is
        // not required.
        for (const auto& [flags, required] : c.exclusive) {
            if (!Contains(flags, o))
                continue;
            std::string choice;
            for (const CLI::Option* f : flags) {
                if (!choice.empty())
                    choice += '|';
                choice += OptionTerm(f);
                done.push_back(f);
            }
            words.push_back(required ? choice : Bracketed(choice));
            grouped = true;
        }
        if (!grouped)
            words.push_back(o->get_required() ? OptionTerm(o) : Bracketed(OptionTerm(o)));
    }
    words.insert(words.end(), operands.begin(), operands.end());
    return words;
}

// "name words..." wrapped to kWidth, continued lines indented by indent.
std::string Synopsis(const std::string& lead, const std::vector<std::string>& words,
                     size_t indent) {
    std::string text = lead;
    size_t column = lead.size();
    for (const std::string& w : words) {
        // The 1 is the space before the word. From column 70 a word of 9 characters ends exactly
        // at 80 and stays; one of 10 starts a new line at indent. A word is never split, so a very
        // long one may pass the width.
        if (column + 1 + w.size() > kWidth) {
            text.append(1, '\n').append(indent, ' ');
            column = indent;
        } else {
            text += ' ';
            ++column;
        }
        text += w;
        column += w.size();
    }
    return text;
}

// The program's help is the sections of ctx; a command's, its declaration.
class HelpFormatter final : public CLI::Formatter {
  public:
    explicit HelpFormatter(const CommandContext& ctx) : ctx_(ctx) {}
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        // The help command is added without AddCommand, so ctx_ does not know it and its --help
        // shows the program's usage.
        if (app->get_parent() == nullptr || ctx_.Find(app) == nullptr)
            return ctx_.Usage();
        return ctx_.CommandHelp(*app);
    }

  private:
    // Held by reference: the context must outlive the app that owns this formatter.
    const CommandContext& ctx_;
};

const char* const kCommonNotes =
    "--port, --slot, --channel and --cpu may stand before or after COMMAND; every option is "
    "given at most once (monitor's --expect may be repeated). A message of the editor is "
    "printed as CAPTION: TEXT on standard error and the command ends with status 1; wrong "
    "usage ends with status 2. A FILE.frm or "
    "IN.json given as - is read from standard input, an OUT.dwn given as - is written to "
    "standard output.";

}  // namespace

void CommandContext::Section(const std::string& heading, const std::string& note) {
    // Naming a heading again makes it current again and joins the new note to the old one with a
    // space, so a section can be filled in several steps.
    current_ = heading;
    for (SectionText& s : sections_) {
        if (s.heading == heading) {
            if (!note.empty())
                s.note += (s.note.empty() ? "" : " ") + note;
            return;
        }
    }
    sections_.push_back({heading, note, {}});
}

void CommandContext::Add(const std::string& section, Command command) {
    // Commands added before a section was opened go under a default heading, which Section also
    // makes current.
    if (section.empty() && sections_.empty())
        Section("Commands");
    const std::string& heading = section.empty() ? current_ : section;
    // A command is stored only under a heading that exists, so a section named by the caller must
    // have been opened with Section before.
    for (SectionText& s : sections_) {
        if (s.heading == heading) {
            s.commands.push_back(std::move(command));
            return;
        }
    }
}

// The result points into the stored lists, which a later Add or Section may move: use it at once
// and do not keep it. Null means the command was not declared with AddCommand.
CommandContext::Command* CommandContext::Find(const CLI::App* sub) {
    for (SectionText& s : sections_)
        for (Command& c : s.commands)
            if (c.sub == sub)
                return &c;
    return nullptr;
}

const CommandContext::Command* CommandContext::Find(const CLI::App* sub) const {
    // The cast only shares the search; the other Find changes nothing.
    return const_cast<CommandContext*>(this)->Find(sub);
}

std::string CommandContext::Usage() const {
    std::string text =
        "usage: velk-frame COMMAND [OPTION...] [FILE...]\n"
        "       velk-frame --help | --version | COMMAND --help\n";
    for (const SectionText& s : sections_) {
        text += "\n" + s.heading + ":\n";
        for (const Command& c : s.commands) {
            const std::string synopsis =
                Synopsis(std::string("  ").append(c.sub->get_name()), SynopsisWords(*this, c), 6);
            std::string entry = synopsis;
            const std::string description = c.sub->get_description();
            // The size of a wrapped synopsis counts all its lines and says nothing about the last
            // column, so only a one-line synopsis can have its description beside it.
            const bool oneLine = synopsis.find('\n') == std::string::npos;
            if (oneLine && synopsis.size() + 2 <= kTextColumn)
                entry += std::string(kTextColumn - synopsis.size(), ' ');
            else
                entry.append(1, '\n').append(kTextColumn, ' ');
            text += entry + Wrap(description, kTextColumn, kTextColumn) + "\n";
        }
        if (!s.note.empty())
            text += "  " + Wrap(s.note, 2, 2) + "\n";
    }
    text += "\nOptions of several commands:\n";
    for (const CLI::Option* o : {port, slot, channel, cpu})
        text += Entry(OptionTerm(o), o->get_description());
    text += "\n" + Wrap(kCommonNotes, 0, 0) + "\n";
    return text;
}

std::string CommandContext::CommandHelp(const CLI::App& sub) const {
    const Command* c = Find(&sub);
    if (c == nullptr)
        return Usage();
    const std::string lead = "usage: velk-frame " + sub.get_name();
    std::string text = Synopsis(lead, SynopsisWords(*this, *c), 7) + "\n\n";
    text += Wrap(sub.get_description(), 0, 0) + "\n\nOptions:\n";
    // The shared options belong to the program and not to sub, so they are listed from the
    // context; those the command excludes are left out.
    for (CLI::Option* o : {port, slot, channel, cpu}) {
        if (Contains(c->needs, o))
            text += Entry(OptionTerm(o), o->get_description() + " (needed)");
        else if (Contains(c->takes, o))
            text += Entry(OptionTerm(o), o->get_description());
    }
    std::string operands;
    for (const CLI::Option* o : sub.get_options()) {
        if (o == sub.get_help_ptr())
            continue;
        std::string description = o->get_description();
        // Only a required group is remarked on. An optional one shows in the synopsis as a
        // bracketed choice.
        for (const auto& [flags, required] : c->exclusive)
            if (required && Contains(flags, o))
                description += " (one of these is needed)";
        // Operands collect in a text of their own, because the --help entry and the Operands
        // heading must come before them.
        std::string& into = o->get_positional() && !o->nonpositional() ? operands : text;
        into += Entry(OptionTerm(o), description);
    }
    // The loop skipped CLI11's own help option; this entry takes its place at the end of the
    // options.
    text += Entry("--help", "this text");
    if (!operands.empty())
        text += "\nOperands:\n" + operands;
    return text;
}

// Where COMn goes differs: Windows has COM ports of its own.
#ifdef _WIN32
constexpr const char* kPortHelp =
    "the PLC's loader port: COMn, the system's COM port n (COM10 and up too), "
    "a device name (\\\\.\\NAME), or USB (any case), the PLC's USB port through its "
    "driver; or over TCP, socket://HOST:PORT (raw bytes) or rfc2217://HOST:PORT (RFC 2217)";
#else
constexpr const char* kPortHelp =
    "the PLC's loader port: a device path (/dev/ttyUSB0, a velk-plc-sim pty), COMn "
    "(VELK_COM<n> in the environment, else /dev/ttyS<n-1>), or USB (any case), the PLC's "
    "USB port through libusb; or over TCP, socket://HOST:PORT (raw bytes) or "
    "rfc2217://HOST:PORT (RFC 2217)";
#endif

std::unique_ptr<CLI::App> MakeApp(CommandContext& ctx) {
    auto app =
        std::make_unique<CLI::App>("the command-line companion of the frame editor", "velk-frame");
    app->allow_windows_style_options(false);  // on Windows too, /tmp/x.frm is a file
    app->formatter(std::make_shared<HelpFormatter>(ctx));
    app->set_version_flag("--version", std::string("velk-frame ") + res::kVersion);
    // Options given after the command go to the program's.
    app->fallthrough();
    // CLI11 writes parsed values through references into ctx.shared, so ctx must stay alive and in
    // place as long as the app.
    SharedOptions& s = ctx.shared;
    ctx.port = app->add_option("--port", s.device, kPortHelp)
                   ->type_name("DEVICE")
                   ->check(CLI::Validator(
                       [](std::string& v) {
                           std::string why;
                           // Only a value that looks like a network address is parsed here; a
                           // device path, COMn or USB passes unexamined. For CLI11 an empty text
                           // means accepted, any other text is the error.
                           if (LooksLikeNetAddress(v) && !ParseNetAddress(v, &why))
                               return "takes " + v + " for a network port, but " + why;
                           return std::string();
                       },
                       ""));
    ctx.slot = app->add_option("--slot", s.slot, "the slot of the module, 0 to 55")
                   ->type_name("N")
                   ->check(WholeNumber(0, 55));
    ctx.channel = app->add_option("--channel", s.channel,
                                  "the module's RS-232C (232) or RS-422/485 (422) side")
                      ->type_name("232|422")
                      ->check(OneOf({"232", "422"}));
    ctx.cpu = app->add_option("--cpu", s.cpuMode,
                              "CPU A or B of a redundant PLC, selected before connecting "
                              "(without it the PLC is stand-alone)")
                  ->type_name("a|b")
                  ->transform(CLI::Validator(
                      [](std::string& v) {
                          // This has to be a transform, not a check, because it replaces the word:
                          // a or A becomes the number of kCpuA as text, which CLI11 then converts
                          // for cpuMode.
                          std::string lower = v;
                          for (char& ch : lower)
                              ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                          if (lower != "a" && lower != "b")
                              return "takes a or b, not " + v;
                          v = std::to_string(lower == "a" ? kCpuA : kCpuB);
                          return std::string();
                      },
                      ""));
    // "help" as a command, as before.
    CLI::App* help = app->add_subcommand("help", "this text");
    // Stores the work like the other commands do, so the usage is printed after parsing and its
    // status goes through Finished.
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
    // Lets --port and the other shared options stand after the command's name, where CLI11 would
    // otherwise look only among the command's own.
    sub->fallthrough();
    CommandContext::Command command;
    command.sub = sub;
    // Each shared option ends up in one of three groups: needed, allowed, or refused when given
    // with this command. One that is in both lists counts as needed.
    for (CLI::Option* o : {ctx.port, ctx.slot, ctx.cpu, ctx.channel}) {
        const bool needed = std::find(needs.begin(), needs.end(), o) != needs.end();
        const bool taken = std::find(takes.begin(), takes.end(), o) != takes.end();
        if (needed) {
            sub->needs(o);
            command.needs.push_back(o);
        } else if (taken) {
            command.takes.push_back(o);
        } else {
            sub->excludes(o);
        }
    }
    // The empty name means the section opened last, so Section has to be called before the
    // commands that belong to it.
    ctx.Add("", std::move(command));
    return sub;
}

void Run(CLI::App* sub, CommandContext& ctx, std::function<int()> command) {
    // CLI11 calls this while it is still parsing. Copying the work into ctx.run delays it until
    // RunCommandLine has checked the required groups.
    sub->callback([&ctx, command = std::move(command)] { ctx.run = command; });
}

CLI::Option* AddFlag(CLI::App* sub, const std::string& name, bool& value,
                     const std::string& description) {
    // Throw makes a flag given twice an error, as the common notes in the help say of every
    // option.
    return sub->add_flag(name, value, description)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void AddExclusiveFlags(CLI::App* sub, CommandContext& ctx,
                       std::initializer_list<ExclusiveFlag> flags, bool required) {
    std::vector<CLI::Option*> added;
    for (const ExclusiveFlag& f : flags) {
        CLI::Option* o = AddFlag(sub, f.name, *f.value, f.description);
        // CLI11 records an exclusion on both options, so naming each pair once is enough: the
        // second flag excludes the first, the third excludes both.
        for (CLI::Option* before : added)
            o->excludes(before);
        added.push_back(o);
    }
    // The group is kept for the help and for the required test in RunCommandLine, so sub must
    // already have been declared with AddCommand.
    if (CommandContext::Command* c = ctx.Find(sub))
        c->exclusive.emplace_back(std::move(added), required);
}

using options::LooksLikeNumber;
using options::Refused;

CLI::Validator WholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& v) -> std::string {
            long long n = 0;
            std::string error;
            return options::ReadWholeNumber(v, min, max, n, error) ? std::string() : error;
        },
        "");
}

CLI::Validator NumberAbove(double above, double max) {
    std::ostringstream r;
    // The lower bound is excluded and the upper one included: 0 and 100 read "above 0 and at most
    // 100", so 0 is refused and 100 taken. The fixed format keeps a maximum such as 1000000 from
    // being printed as 1e+06; it has no decimals, so max should be whole.
    r << "takes a number above " << above << " and at most " << std::fixed;
    r.precision(0);
    r << max;
    const std::string rule = r.str();
    return CLI::Validator(
        [above, max, rule](std::string& v) -> std::string {
            if (!LooksLikeNumber(v))
                return Refused(rule, v, "is not a number");
            // strtod sets errno on a range error but does not clear it on success, so an old value
            // would look like a failure.
            errno = 0;
            const double n = std::strtod(v.c_str(), nullptr);
            // ERANGE comes with overflow and with underflow. 1e999 is refused here as too large;
            // 1e-999 is close to zero, so it goes on to the ordinary bounds below.
            if (errno == ERANGE && std::fabs(n) >= 1)
                return Refused(rule, v, n > 0 ? "is too large" : "is too small");
            if (n > max)
                return Refused(rule, v, "is too large");
            // Written as a negation, the test also refuses a NaN, for which each comparison is
            // false.
            if (!(n > above))
                return Refused(rule, v, "is too small");
            return {};
        },
        "");
}

CLI::Validator OneOf(const std::vector<std::string>& words) {
    std::string rule = "takes ";
    // Two words give "takes 232 or 422"; three give "takes x, y or z". The comparison below is
    // exact, upper and lower case included.
    for (size_t i = 0; i < words.size(); ++i)
        rule += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return CLI::Validator(
        [words, rule](std::string& v) -> std::string {
            if (std::find(words.begin(), words.end(), v) != words.end())
                return {};
            return rule + ", not " + (v.empty() ? std::string("nothing") : v);
        },
        "");
}

// Finds the command's name before CLI11 parses, so an unknown one can be reported by name. In
// "--port COM1 help" the value COM1 is stepped over and help is returned. An empty result means no
// command was given.
std::string CommandWord(const CLI::App& app, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (w == "--")
            return {};  // only operands follow
        // A single - stands for standard input or output and is a word, not an option.
        if (w.size() < 2 || w[0] != '-')
            return w;
        // In --port=COM1 the value is part of the same argument, so the next one must not be
        // skipped.
        if (w.find('=') != std::string::npos)
            continue;
        const CLI::Option* o = app.get_option_no_throw(w);
        // Only the program's own options are known here. After one that takes a value, the next
        // argument is that value.
        if (o && o->get_items_expected_min() > 0)
            ++i;
    }
    return {};
}

namespace {

// CLI11's words, where ours say it plainer.
std::string UsageError(const CLI::ParseError& e) {
    return options::PlainUsageText(e.what());
}

// The first word CLI11 did not expect when it is an option ("--bogus" of
// "--bogus=3"), empty otherwise: an extra operand keeps CLI11's words.
std::string UnknownOption(const CLI::ParseError& e) {
    if (dynamic_cast<const CLI::ExtrasError*>(&e) == nullptr)
        return {};
    const std::string what = e.what();
    // The unexpected words follow the first colon and space in CLI11's message. From ": --bogus=3
    // x" this cuts --bogus=3 and then returns --bogus.
    const size_t colon = what.find(": ");
    if (colon == std::string::npos)
        return {};
    std::string first = what.substr(colon + 2);
    first = first.substr(0, first.find(' '));
    if (first.size() < 2 || first[0] != '-')
        return {};
    return first.substr(0, first.find('='));
}

}  // namespace

bool OutputWritten(CommandContext& ctx) {
    // Cleared so that the reason printed below belongs to this flush. If the stream had failed
    // earlier, errno stays 0 and no reason is given.
    errno = 0;
    ctx.out.flush();
    if (ctx.out)
        return true;
    if (!ctx.outputFailureSaid) {
        // Taken before anything is written to ctx.err, which could change errno.
        const int error = errno;
        ctx.err << "velk-frame: standard output could not be written"
                << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
        // The message appears once per context, while later calls still return false.
        ctx.outputFailureSaid = true;
    }
    return false;
}

namespace {

// The command's status, unless what it printed was lost.
int Finished(CommandContext& ctx, int status) {
    // max keeps a command's own status when it is already the higher one.
    return OutputWritten(ctx) ? status : std::max(status, ctx.outputFailedStatus);
}

}  // namespace

int RunCommandLine(CLI::App& app, CommandContext& ctx, int argc, const char* const* argv) {
    // argv[0] is the program's name and is left out, so argc must be at least 1.
    const std::string word = CommandWord(app, std::vector<std::string>(argv + 1, argv + argc));
    // Without a word the parser must still run: --help and --version need no command.
    bool known = word.empty();
    // With a filter CLI11 returns the declared subcommands that match, here all of them; the call
    // without one further down returns only those that were parsed.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        known = known || sub->get_name() == word;
    if (!known) {
        ctx.err << "velk-frame: unknown command '" << word << "'\n"
                << "Run velk-frame --help for the commands.\n";
        return 2;
    }
    // Help and version take no value; CLI11 would take --help=x for --help.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // What follows -- is an operand, even when it looks like one of these flags.
        if (arg == "--")
            break;
        for (const char* flag : {"--help=", "--version="}) {
            if (arg.rfind(flag, 0) == 0) {
                ctx.err << "velk-frame: " << arg.substr(0, arg.find('=')) << " takes no value ("
                        << arg << "); see velk-frame " << (word.empty() ? "" : word + " ")
                        << "--help\n";
                return 2;
            }
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help or the version as an exception with the success code.
        // app.exit prints the text to ctx.out, and Finished notices if it could not be written.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return Finished(ctx, app.exit(e, ctx.out, ctx.err));
        if (const std::string option = UnknownOption(e); !option.empty()) {
            if (word.empty())
                ctx.err << "velk-frame: there is no option " << option
                        << "; see velk-frame --help\n";
            else
                ctx.err << "velk-frame: " << word << " has no option " << option
                        << "; see velk-frame " << word << " --help\n";
            return 2;
        }
        ctx.err << "velk-frame: " << UsageError(e) << "\n"
                << "Run velk-frame " << (word.empty() ? "" : word + " ") << "--help for "
                << (word.empty() ? "the commands" : "its options") << ".\n";
        return 2;
    }
    // Parsing succeeded but no callback stored any work, so no command was named.
    if (!ctx.run) {
        ctx.err << "velk-frame: a command is needed\n" << ctx.Usage();
        return 2;
    }
    for (const CLI::App* sub : app.get_subcommands()) {
        const CommandContext::Command* c = ctx.Find(sub);
        if (c == nullptr)
            continue;
        // CLI11 refuses two flags of a group through their exclusions, but that does not demand
        // one of them; a required group with no flag given is caught here, before the command
        // starts.
        for (const auto& [flags, required] : c->exclusive) {
            const bool given = std::any_of(flags.begin(), flags.end(),
                                           [](const CLI::Option* o) { return o->count() > 0; });
            if (required && !given) {
                std::string names;
                for (size_t i = 0; i < flags.size(); ++i)
                    names += (i == 0                  ? ""
                              : i + 1 == flags.size() ? " or "
                                                      : ", ") +
                             flags[i]->get_name();
                ctx.err << "velk-frame: " << sub->get_name() << " needs " << names << "\n";
                return 2;
            }
        }
    }
    // The command's work starts only here, so a usage error has no effect beyond its message.
    return Finished(ctx, ctx.run());
}

int TransferParts::Option() const {
    // all needs no test: --all and no flag at all both mean kOptionAll. The flags exclude one
    // another, so the order of the tests does not decide between them on a parsed command line.
    return params ? kOptionBasicParameters : frames ? kOptionFrames : kOptionAll;
}

void AddTransferPartFlags(CLI::App* sub, CommandContext& ctx, TransferParts& parts) {
    // The group is not required; with none of the three given, Option falls back to both parts.
    AddExclusiveFlags(sub, ctx,
                      {{"--params", &parts.params, "the basic parameters only"},
                       {"--frames", &parts.frames, "the frames only"},
                       {"--all", &parts.all, "both (the default)"}},
                      false);
}

}  // namespace velk::cli
