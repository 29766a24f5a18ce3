#include "cli/transfer_commands.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/online_commands.h"
#include "cli/verify_command.h"
#include "document/document_state.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_summary.h"
#include "link/transaction.h"
#include "online/link_control.h"
#include "online/online_choices.h"
#include "online/read_write.h"
#include "port/serial_port.h"

namespace velk::cli {

namespace {

using platform::Answer;

// The editor's messages for a terminal: questions answered yes on stdout,
// the success texts on stdout, everything else to the console shell.
class TransferShell final : public platform::Shell {
  public:
    TransferShell(platform::Shell& inner, std::ostream& out, std::ostream& err)
        : inner_(inner), out_(out), err_(err) {}

    Answer Message(platform::WindowRef owner, const platform::MessageSpec& spec) override {
        if (spec.icon == platform::Icon::Question) {
            out_ << spec.CaptionOrDefault() << ": " << spec.text << " yes\n";
            return spec.buttons == platform::Buttons::OkCancel ||
                           spec.buttons == platform::Buttons::Ok
                       ? Answer::Ok
                       : Answer::Yes;
        }
        if (IsSuccessText(spec.text)) {
            out_ << spec.CaptionOrDefault() << ": " << spec.text << "\n";
            return Answer::Ok;
        }
        return inner_.Message(owner, spec);
    }
    void Trace(std::string_view text) override { inner_.Trace(text); }
    void Beep() override { inner_.Beep(); }
    std::optional<std::string> AskFileName(platform::WindowRef owner,
                                           const platform::FileDialogSpec& spec) override {
        return inner_.AskFileName(owner, spec);
    }
    void PumpMessages() override {}
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef owner,
                                                           int* cancelFlag) override {
        return inner_.OpenProgress(owner, cancelFlag);
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}

  private:
    // Shown on stdout like the answered questions; what the command came to
    // is its outcome, not these texts.
    static bool IsSuccessText(const std::string& t) {
        return t == read_write_text::kCompleted || t == "Start Link End." ||
               t == "Stop Link End." || t == "Loopback complete.";
    }
    platform::Shell& inner_;
    std::ostream& out_;
    std::ostream& err_;
};

struct TransferArgs {
    int channel = 0;  // 0: not given
    int option = kOptionAll;
    int optionFlags = 0;
    bool verify = false;  // write --verify
    std::string file;
};

// Takes the words ParseOnlineArgs left: --channel, the option flags, the file.
bool ParseTransferArgs(const std::vector<std::string>& rest, TransferArgs& t, std::string& error) {
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& w = rest[i];
        if (w == "--channel") {
            if (i + 1 >= rest.size())
                return error = "--channel needs a value", false;
            const std::string& v = rest[++i];
            if (v == "232")
                t.channel = kChannel232;
            else if (v == "422")
                t.channel = kChannel422;
            else
                return error = "--channel takes 232 or 422", false;
        } else if (w == "--params" || w == "--frames" || w == "--all") {
            t.option = w == "--params"   ? kOptionBasicParameters
                       : w == "--frames" ? kOptionFrames
                                         : kOptionAll;
            ++t.optionFlags;
        } else if (w == "--verify") {
            t.verify = true;
        } else if (!w.empty() && w[0] != '-' && t.file.empty()) {
            t.file = w;
        } else {
            return error = "unexpected '" + w + "'", false;
        }
    }
    if (t.optionFlags > 1)
        return error = "give one of --params, --frames, --all", false;
    return true;
}

// frame.dwn goes to a folder of this run, removed at the end. Made with
// mkdtemp: a guessable name in the shared temp folder could be taken over
// before us, and the image read back from it would not be ours.
struct ScratchFolder {
    ScratchFolder() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "velk-frame-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
            // A signal during the transfer must not leave them behind.
            folderGuard = std::make_unique<RemovedOnSignal>(path.string());
            fileGuard = std::make_unique<RemovedOnSignal>((path / kDownloadFileName).string());
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;  // empty when none could be made
    std::unique_ptr<RemovedOnSignal> folderGuard, fileGuard;
};

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

// What a transfer command works on beside the link: the document (its
// file's port factor in portIndex) and the choices the editor would hold.
struct TransferState {
    DocumentState doc;
    int32_t portIndex = 0;
    OnlineChoices choices;
};

// Loads FILE as the document (working = reference), or the defaults when
// allowed and it does not exist.
bool LoadDocument(TransferState& s, platform::Shell& shell, const std::string& path,
                  bool defaultsWhenMissing) {
    ResetToDefaults(s.doc);
    const bool read = !defaultsWhenMissing || FileExists(path);
    if (read && !ReadFrameFileInto(path, s.doc.document.reference, s.portIndex, shell, nullptr))
        return false;
    Revert(s.doc);
    return true;
}

// The command's outcome, then the disconnect's: both must succeed.
int Finish(LinkSession& link, const Outcome& outcome) {
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false);
    return ExitStatus(outcome ? disconnected : outcome);
}

int Write(LinkSession& link, TransferState& s, const OnlineArgs& a, const TransferArgs& t,
          std::ostream& out, std::ostream& err) {
    if (t.channel != 0) {
        err << "velk-frame: write takes the channel from the file; drop --channel\n";
        return 2;
    }
    if (!LoadDocument(s, link.shell, t.file, false))
        return 1;
    // As the editor: the channel and the baud rate are the document's.
    const Image& working = s.doc.document.working;
    s.choices.currentChannel = working.U16(doc::kChannel);
    s.choices.requestedBaudCode =
        BaudCodeOfEntry(DecodeCommFormat(working.U16(doc::kCommFormat)).baud);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    LinkTarget target{a.slot, 0, t.option};
    const Outcome written = RunWriteCommand(link, s.doc, nullptr, target,
                                            s.choices.currentChannel, s.choices.requestedBaudCode);
    if (!written || !t.verify)
        return Finish(link, written);
    const int verified = VerifyChannel(link, s.doc.document.working, s.portIndex, target, out);
    const int finished = Finish(link, written);
    return verified != 0 ? verified : finished;
}

int Read(LinkSession& link, TransferState& s, const OnlineArgs& a, const TransferArgs& t,
         std::ostream& err) {
    if (!LoadDocument(s, link.shell, t.file, true))
        return 1;
    s.choices.currentChannel = t.channel;
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    const Outcome read = RunReadCommand(link, s.doc, nullptr, {a.slot, t.channel, t.option});
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false);
    if (!read)
        return ExitStatus(read);
    // The read changed only the document; the file takes it now.
    if (!WriteFrameFileFrom(t.file, s.doc.document.working, s.portIndex, link.shell, nullptr))
        return 1;
    // What was asked for is done and in the file; a disconnect the PLC did
    // not answer changes neither.
    if (!disconnected)
        err << "velk-frame: warning: " << t.file
            << " holds what was read, but the PLC did not answer the disconnect\n";
    return 0;
}

int Control(LinkSession& link, TransferState& s, const OnlineArgs& a, const TransferArgs& t) {
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    const LinkTarget target{a.slot, t.channel, 1};
    // The dialogs read the module's version first; so does this.
    CheckModuleVersion(link, nullptr, a.slot, kFeatureNone, 0, s.choices.currentChannel);
    Outcome outcome;
    if (a.command == "run")
        outcome = StartLink(link, nullptr, target);
    else if (a.command == "stop")
        outcome = StopLink(link, nullptr, target, 1);
    else
        outcome = RunLoopbackTest(link, nullptr, target, 1);
    return Finish(link, outcome);
}

}  // namespace

bool IsTransferCommand(std::string_view word) {
    return word == "write" || word == "read" || word == "run" || word == "stop" ||
           word == "loopback";
}

int RunTransferCommand(const std::vector<std::string>& args, platform::Shell& consoleShell,
                       std::ostream& out, std::ostream& err) {
    OnlineArgs a;
    std::string error;
    TransferArgs t;
    if (!ParseOnlineArgs(args, a, error) || !ParseTransferArgs(a.rest, t, error)) {
        err << "velk-frame: " << error << "\n";
        return 2;
    }
    if (!IsTransferCommand(a.command)) {
        err << "velk-frame: unknown command '" << a.command << "'\n";
        return 2;
    }
    if (a.slot < 0) {
        err << "velk-frame: " << a.command << " needs --slot N (0 to 55)\n";
        return 2;
    }
    const bool transfer = a.command == "write" || a.command == "read";
    if (transfer && t.file.empty()) {
        err << "velk-frame: " << a.command << " needs FILE.frm\n";
        return 2;
    }
    if (t.verify && a.command != "write") {
        err << "velk-frame: --verify belongs to write\n";
        return 2;
    }
    if (!transfer && (!t.file.empty() || t.optionFlags)) {
        err << "velk-frame: " << a.command << " takes no file and no option\n";
        return 2;
    }
    if (a.command != "write" && t.channel == 0) {
        err << "velk-frame: " << a.command << " needs --channel 232|422\n";
        return 2;
    }

    EnsureQtCoreApplication();
    TransferShell shell(consoleShell, out, err);
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    auto state = std::make_unique<TransferState>();
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        err << "velk-frame: no temporary folder for frame.dwn\n";
        return 1;
    }
    state->doc.folders.userDataFolder = scratch.path.string();

    if (a.command == "write")
        return Write(link, *state, a, t, out, err);
    if (a.command == "read")
        return Read(link, *state, a, t, err);
    return Control(link, *state, a, t);
}

const char* TransferCommandsUsage() {
    return "  --port DEVICE write --slot N [--params|--frames|--all] [--verify] FILE.frm\n"
           "                            stop the file's channel on the module in slot N and\n"
           "                            write its basic parameters, frames or both (default all);\n"
           "                            --verify then reads them back and compares as verify does\n"
           "  --port DEVICE read --slot N --channel 232|422 [--params|--frames|--all] FILE.frm\n"
           "                            read them from the module into FILE.frm (made from the\n"
           "                            defaults when it does not exist)\n"
           "  --port DEVICE run|stop --slot N --channel 232|422\n"
           "                            start or stop the channel's communication\n"
           "  --port DEVICE loopback --slot N --channel 232|422\n"
           "                            run the module's loopback test on the channel\n";
}

}  // namespace velk::cli
