/*
 * Runs the commands that send an OS file, write a library, read a flash description, or read and
 * set the operating modes over a serial link. AddModuleCommands gives each command its own
 * ModuleArgs, which RunModuleCommand checks, together with any input file, before a link is
 * opened. It then connects and hands over to one function per command. Once connected, the normal
 * ways out go through Finish, which disconnects and settles the exit status. ModuleShell stands
 * between the link and the console, so questions are answered without waiting for anybody.
 */
#include "cli/module_commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "cli/interrupt.h"
#include "cli/online_commands.h"
#include "document/file_io.h"
#include "link/transaction.h"
#include "online/change_mode.h"
#include "online/flash_memory.h"
#include "online/library_file.h"
#include "online/link_messages.h"
#include "online/operation_mode.h"
#include "online/os_download.h"
#include "platform/clock.h"
#include "port/serial_port.h"

namespace velk::cli {

namespace {

using platform::Answer;

// The editor's messages for a terminal: questions answered yes on stdout,
// the completion texts on stdout, the rest to the console shell, whose
// progress windows a signal cancels.
class ModuleShell final : public platform::Shell {
  public:
    // Both are kept as references, so the inner shell and the stream must outlive this object.
    ModuleShell(platform::Shell& inner, std::ostream& out) : inner_(inner), out_(out) {}

    // The icon is tested before the text, so a question is answered whatever it says. The reply
    // fits the buttons: Yes for YesNo and YesNoCancel, Ok for the others, such as OkCancel. Cancel
    // is never the reply to a question. The flush makes the line visible before the transfer that
    // may follow.
    Answer Message(platform::WindowRef owner, const platform::MessageSpec& spec) override {
        if (spec.icon == platform::Icon::Question) {
            out_ << spec.CaptionOrDefault() << ": " << spec.text << " yes\n" << std::flush;
            return spec.buttons == platform::Buttons::YesNo ||
                           spec.buttons == platform::Buttons::YesNoCancel
                       ? Answer::Yes
                       : Answer::Ok;
        }
        if (IsCompletionText(spec.text)) {
            out_ << spec.CaptionOrDefault() << ": " << spec.text << "\n" << std::flush;
            return Answer::Ok;
        }
        return inner_.Message(owner, spec);
    }
    void Trace(std::string_view text) override { inner_.Trace(text); }
    void Beep() override { inner_.Beep(); }
    // There is no dialog on a terminal; these commands take their file names from the command
    // line.
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override { inner_.PumpMessages(); }
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override {
        return inner_.OpenProgress(owner, cancelFlag);
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}

  private:
    // What the completion boxes of these commands say; the outcome decides.
    static bool IsCompletionText(const std::string& t) {
        // The whole text is compared, so a completion message reaches stdout only when it is
        // listed here; one left out goes to the inner shell like an error.
        return t == os_text::kCompleted || t == flash_text::kWriteEnded ||
               t == flash_text::kReadEnded || t == set_mode_text::kWriteEnded ||
               t == set_mode_text::kReadEnded;
    }

    platform::Shell& inner_;
    std::ostream& out_;
};

// One structure serves all the commands. The options fill the texts and flags; CheckModuleArgs
// derives kind, location and set from them before anything is sent.
struct ModuleArgs {
    std::string file;
    std::optional<std::string> locationText, setText;  // as given
    bool library = false, os = false;                  // flash-info --library, --os
    bool noWait = false;
    // Set for flash-info only; FlashInfo dereferences it without a test.
    std::optional<FlashInfoKind> kind;
    // Stays local when --location is not given.
    uint8_t location = kLocationLocal;
    // Empty means that mode only reads. Its location field is filled in later, by Mode.
    std::optional<OperationModeRecord> set;
};

std::optional<int> ModeCode(const std::string& word) {
    if (const auto m = ChannelModeFromWord(word))
        return static_cast<int>(*m);
    return std::nullopt;
}

// "rs232=MODE,rs422=MODE,channel=stand-alone|interlock": rs232 always,
// rs422 with stand-alone (with interlock it defaults to user).
bool ParseSet(const std::string& text, OperationModeRecord& r, std::string& error) {
    // Optionals tell a key that was not given from one whose code is 0. The keys may come in any
    // order, and a repeated key takes its last value.
    std::optional<int> rs232, rs422;
    std::optional<uint8_t> channel;
    std::stringstream items(text);
    std::string item;
    // An empty item between two commas is refused as an unknown key, while a single comma at the
    // end yields no further item.
    while (std::getline(items, item, ',')) {
        // Without an equals sign, eq is npos and the whole item becomes the key with an empty
        // value, so "rs232" alone is reported as a bad mode.
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "rs232" || key == "rs422") {
            const auto code = ModeCode(value);
            if (!code)
                return error = key +
                               " takes user, dedicated, library, oberix, modbus-rtu or "
                               "modbus-ascii, not '" +
                               value + "'",
                       false;
            (key == "rs232" ? rs232 : rs422) = code;
        } else if (key == "channel") {
            if (value == "stand-alone")
                channel = kChannelStandAlone;
            else if (value == "interlock")
                channel = kChannelInterlock;
            else
                return error = "channel takes stand-alone or interlock, not '" + value + "'", false;
        } else {
            return error = "--set takes rs232=, rs422= and channel=, not '" + item + "'", false;
        }
    }
    // Empty text ends up here too, since it gives no items at all.
    if (!rs232 || !channel)
        return error = "--set needs rs232=MODE and channel=stand-alone|interlock", false;
    if (*channel == kChannelStandAlone && !rs422)
        return error = "--set with channel=stand-alone needs rs422=MODE", false;
    // The record is written only after every check has passed, so a refused text leaves it
    // untouched. For "rs232=library,channel=interlock", rs422 is empty and its code becomes 0.
    r.rs232Mode = static_cast<uint8_t>(*rs232);
    r.rs422Mode = static_cast<uint8_t>(rs422.value_or(0));
    r.channelSetting = *channel;
    return true;
}

// The command's outcome, then the disconnect's: both must succeed.
int Finish(LinkSession& link, const Outcome& outcome, std::ostream& err) {
    // The disconnect's ordinary output is dropped into this stream; err is passed along
    // separately.
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false, &err);
    // A failed or cancelled command keeps its own status even if the disconnect fails as well; the
    // disconnect's outcome counts only after a success.
    return ExitStatus(outcome ? disconnected : outcome);
}

// Seven one-second ticks, drawn on a terminal (shell.drawProgress). Nothing
// may go on the line while the module writes its flash, the disconnect
// included: a signal does not cut the wait short, it is only said (a second
// one ends the program at once, sending nothing).
void WaitForFlashWrite(platform::Clock& clock, ConsoleShell& shell, std::ostream& err) {
    FlashWriteWait wait;
    bool drawn = false;
    // The carriage return redraws over the previous bar, and the hashes and blanks always add up
    // to kFlashWriteTicks, so nothing of the old bar remains: 3 of 7 gives three hashes and four
    // blanks. The position must stay within 0 to kFlashWriteTicks, as a negative count cast to
    // size_t would ask for an enormous string.
    auto draw = [&] {
        if (!shell.drawProgress)
            return;
        err << "\rWrite on flash memory [" << std::string(static_cast<size_t>(wait.Position()), '#')
            << std::string(static_cast<size_t>(kFlashWriteTicks - wait.Position()), ' ') << "] "
            << wait.Position() << "/" << kFlashWriteTicks << std::flush;
        drawn = true;
    };
    bool said = false;
    draw();
    while (!wait.Done()) {
        clock.SleepMs(kFlashWriteTickMs);
        // Looked at after each sleep and reported once; the loop then carries on to its full
        // length. The newline keeps the note off the line of the bar.
        if (InterruptScope::Interrupted() && !said) {
            if (drawn)
                err << "\n";
            shell.Note(std::string(InterruptScope::SignalName(InterruptScope::Signal())) +
                       ": the module is writing its flash memory; the link is closed after its "
                       "seven seconds (a second signal ends velk-frame at once)");
            said = true;
        }
        wait.Tick();
        draw();
    }
    if (drawn)
        err << "\n";
}

int OsDownload(LinkSession& link, const OnlineArgs& a, const ModuleArgs& m, platform::Clock& clock,
               ConsoleShell& console, std::ostream& err) {
    // A module that fails the version check is still connected, so even this early return goes
    // through Finish.
    if (!CheckModuleVersion(link, nullptr, a.slot, kFeatureOsDownload, VersionReport::Shown,
                            kChannel232))
        return Finish(link, Outcome::Failed(), err);
    // The text serves as a format with the slot as its one argument; snprintf cuts a longer result
    // at 95 characters rather than overrunning the buffer.
    char question[96];
    std::snprintf(question, sizeof question, os_text::kQuestion, a.slot);
    // Called for its printed line: ModuleShell replies Ok to this question, so the answer is not
    // examined.
    link.shell.Message(nullptr, question, std::nullopt, platform::Icon::Question,
                       platform::Buttons::OkCancel);
    const OsDownloadOutcome outcome =
        DownloadOs(link, nullptr, OsTargetFor(a.slot, kChannel232), m.file);
    // Whether the download succeeded and whether it ran are asked separately. The first sets the
    // result, the second decides on the wait below, so a download that ran but failed still gets
    // the wait unless it was cancelled.
    Outcome result = OsDownloadSucceeded(outcome) ? Outcome::Done() : Outcome::Failed();
    // A transfer a signal stopped was cancelled: the module has nothing to write.
    if (InterruptScope::Stopped() && !result)
        result = Outcome::Cancelled();
    // The module writes its flash after what it was sent, as in the editor;
    // nothing goes on the line meanwhile, the disconnect included.
    if (!m.noWait && OsDownloadRan(outcome) && !result.WasCancelled())
        WaitForFlashWrite(clock, console, err);
    // Must stay after the wait, because Finish sends the disconnect.
    return Finish(link, result, err);
}

// The library was loaded before the link was opened, so no file error can arise at this point.
int FlashWrite(LinkSession& link, const OnlineArgs& a, const LibraryImage& library,
               std::ostream& err) {
    return Finish(link, WriteLibrary(link, nullptr, a.slot, library), err);
}

int FlashInfo(LinkSession& link, const OnlineArgs& a, const ModuleArgs& m, std::ostream& out,
              std::ostream& err) {
    std::string description;
    const Outcome o = ReadFlashInformation(link, nullptr, a.slot, *m.kind, description);
    if (o) {
        out << "Description: " << description << "\n";
        // ModuleShell recognises this text and prints it on stdout, after the description.
        link.shell.Message(nullptr, flash_text::kReadEnded,
                           std::string(flash_text::kCompleteCaption), platform::Icon::Information);
    }
    return Finish(link, o, err);
}

// The code may come straight from the module, so one without an entry still gets a printable text.
const char* ModeText(int code) {
    const ChannelModeInfo* m = FindChannelMode(code);
    return m ? m->text : "(unknown mode)";
}

// With --set the record is written first and then read back, so what is printed is what the module
// reports, not what was asked for. A refused mode or a failed write ends the command before the
// read.
int Mode(LinkSession& link, const OnlineArgs& a, const ModuleArgs& m, std::ostream& out,
         std::ostream& err) {
    if (m.set) {
        OperationModeRecord record = *m.set;
        // ParseSet does not fill the location; it comes from --location, so the write and the read
        // below concern the same side.
        record.location = m.location;
        // The dialog's version rule: what its buttons would not offer is not sent.
        const int version = QueryModuleVersion(link, nullptr, a.slot, VersionReport::Silent);
        const bool standAlone = record.channelSetting == kChannelStandAlone;
        // The flag in each pair is false for RS-232C and true for RS-422. Both sides are checked
        // before anything is written, so a refusal on the second leaves the first unchanged too.
        for (const auto& [rs422, code] :
             {std::pair{false, int{record.rs232Mode}}, std::pair{true, int{record.rs422Mode}}}) {
            if (rs422 && !standAlone)
                continue;  // with Interlock the RS-422 side takes no choice
            if (!ModeOffered(version, rs422, code)) {
                err << "velk-frame: " << ModeText(code) << " is not offered on the "
                    << (rs422 ? "RS-422" : "RS-232C") << " side by the module in slot " << a.slot
                    << " ("
                    << (version < 0 ? std::string("no version read")
                                    : "major version " + std::to_string(version))
                    << "); nothing was written\n";
                return Finish(link, Outcome::Failed(), err);
            }
        }
        link.shell.Message(nullptr, set_mode_text::kWriteQuestion,
                           std::string(set_mode_text::kWriteQuestionCaption),
                           platform::Icon::Question, platform::Buttons::OkCancel);
        const Outcome written = WriteOperationMode(link, nullptr, a.slot, record);
        if (!written)
            return Finish(link, written, err);
    }
    ModeRead read;
    const Outcome o = ReadOperationMode(link, nullptr, a.slot, m.location, read);
    if (o) {
        // The comparison gives 0 or 1 as the index: entry 1 is the remote text, and any other
        // location shows entry 0.
        out << "Location: " << kLocationTexts[read.record.location == kLocationRemote] << "\n"
            << "RS-232C: " << ModeText(read.record.rs232Mode) << "\n"
            << "RS-422: " << ModeText(read.record.rs422Mode) << "\n"
            << "Channel: " << ChannelSettingText(read.record.channelSetting) << "\n";
        // An empty text means there is no wording for this switch value, so the number itself is
        // printed.
        const std::string line = ModeSwitchStatusText(read.modeSwitch);
        out << (line.empty() ? "Mode switch: " + std::to_string(read.modeSwitch) : line) << "\n";
        link.shell.Message(nullptr, set_mode_text::kReadEnded,
                           std::string(set_mode_text::kCompleteCaption),
                           platform::Icon::Information);
    }
    return Finish(link, o, err);
}

// What CLI11 cannot check itself: the values of --location and --set.
bool CheckModuleArgs(const std::string& command, ModuleArgs& m, std::string& error) {
    // Without --os the kind is Library, so only one of the two flags has to be looked at.
    if (command == "flash-info") {
        m.kind = m.os ? FlashInfoKind::Os : FlashInfoKind::Library;
    }
    if (m.locationText) {
        if (*m.locationText != "local" && *m.locationText != "remote")
            return error = "--location takes local or remote", false;
        m.location = *m.locationText == "remote" ? kLocationRemote : kLocationLocal;
    }
    if (m.setText) {
        // Parsed into a local record, so m.set stays empty when the text is refused.
        OperationModeRecord r;
        if (!ParseSet(*m.setText, r, error))
            return false;
        m.set = r;
    }
    return true;
}

// The arguments are taken by value because CheckModuleArgs writes the derived fields into them.
// Bad values end with status 2, an unusable input file with 1, both before the port is touched.
int RunModuleCommand(CommandContext& ctx, const OnlineArgs& a, ModuleArgs m) {
    std::ostream& out = ctx.out;
    std::ostream& err = ctx.err;
    std::string error;
    if (!CheckModuleArgs(a.command, m, error)) {
        err << "velk-frame: " << error << "\n";
        return 2;
    }
    // What is sent is read before the link is opened.
    std::optional<LibraryImage> library;
    // FlashWrite later dereferences library, which is filled only in this branch; both places must
    // test for the same command name.
    if (a.command == "flash-write") {
        InputRead failed;
        library = LoadLibraryFile(m.file, &failed);
        if (!library) {
            err << "velk-frame: " << m.file << ": cannot be read: " << failed.error << "\n";
            return 1;
        }
    }
    // Found before the question is asked: what the name is, or its size.
    if (a.command == "os-download") {
        // This only checks the file; DownloadOs is given its name.
        if (const std::string problem = InputFileProblem(m.file, kMaxOsFileSize);
            !problem.empty()) {
            err << "velk-frame: " << m.file << ": " << problem << "\n";
            return 1;
        }
    }

    return RunInterruptible(ctx, [&] {
        EnsureQtCoreApplication();
        // The link holds on to the shell and the clock, so both are declared before it and
        // destroyed after it.
        ModuleShell shell(ctx.shell, out);
        platform::SteadyClock clock;
        LinkSession link(shell, clock);
        // A connection that was not made has nothing for Finish to disconnect, so its outcome is
        // returned directly.
        const Outcome connected = ConnectOnline(link, a);
        if (!connected)
            return ExitStatus(connected);
        // A signal that arrived while connecting ends the run before the command sends anything,
        // but the open link is still closed.
        if (StopBeforeTheCommand())
            return Finish(link, Outcome::Cancelled(), err);
        if (a.command == "os-download")
            return OsDownload(link, a, m, clock, ctx.shell, err);
        if (a.command == "flash-write")
            return FlashWrite(link, a, *library, err);
        if (a.command == "flash-info")
            return FlashInfo(link, a, m, out, err);
        // Any name not tested above ends here, so a newly added command needs its own branch or it
        // would run as mode.
        return Mode(link, a, m, out, err);
    });
}

}  // namespace

void AddModuleCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Online commands", "Ctrl-C during a transfer cancels it (exit status 130).");
    // The callback keeps the name as a bare pointer, so callers must pass a string that lives as
    // long as the app, as the literals below do.
    const auto command = [&](const char* name, const char* description) {
        CLI::App* sub = AddCommand(app, ctx, name, description, {ctx.port, ctx.slot}, {ctx.cpu});
        // The options bind to fields inside this object, and the callback's copy of the pointer
        // keeps it alive until the command runs.
        auto m = std::make_shared<ModuleArgs>();
        Run(sub, ctx,
            [&ctx, m, name] { return RunModuleCommand(ctx, OnlineArgsOf(ctx, name), *m); });
        return std::pair{sub, m};
    };
    {
        auto [sub, m] = command("os-download",
                                "download FILE.bin as the module's OS (V3.0 and later), then "
                                "wait the seven seconds it writes its flash");
        sub->add_option("FILE.bin", m->file, "the OS image")->required();
        AddFlag(sub, "--no-wait", m->noWait, "end without the wait for the flash write");
    }
    {
        auto [sub, m] =
            command("flash-write", "write the library file into the module's flash memory");
        sub->add_option("FILE.lib", m->file, "the library file")->required();
    }
    {
        auto [sub, m] =
            command("flash-info", "print the description of the library or OS the module holds");
        AddExclusiveFlags(
            sub, ctx, {{"--library", &m->library, "the library's"}, {"--os", &m->os, "the OS's"}},
            true);
    }
    {
        auto [sub, m] = command("mode",
                                "print the channels' operating modes; with --set write them first "
                                "(MODE: user, dedicated, library, oberix, modbus-rtu, "
                                "modbus-ascii; what the module's version does not offer is "
                                "refused)");
        // Both values are taken as plain text; the names shown in the help are not enforced until
        // CheckModuleArgs runs.
        sub->add_option("--location", m->locationText, "the record of the local or remote side")
            ->type_name("local|remote");
        sub->add_option("--set", m->setText, "the record to write first")
            ->type_name("rs232=MODE,rs422=MODE,channel=stand-alone|interlock");
    }
}

}  // namespace velk::cli
