#include "cli/transfer_commands.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/offline_commands.h"
#include "cli/online_commands.h"
#include "cli/verify_command.h"
#include "document/document_state.h"
#include "document/download_image.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_summary.h"
#include "document/time_settings.h"
#include "link/transaction.h"
#include "online/link_control.h"
#include "online/link_messages.h"
#include "online/online_choices.h"
#include "online/read_write.h"
#include "platform/temp_folder.h"
#include "port/serial_port.h"

namespace velk::cli {

namespace {

using platform::Answer;

// The editor's messages for a terminal: questions answered yes on stdout,
// the success texts on stdout, everything else to the console shell.
class TransferShell final : public platform::Shell {
  public:
    TransferShell(platform::Shell& inner, std::ostream& out) : inner_(inner), out_(out) {}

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
    // Where a signal presses the progress window's Cancel.
    void PumpMessages() override { inner_.PumpMessages(); }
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
};

struct TransferArgs {
    int channel = 0;  // 0: not given
    int option = kOptionAll;
    bool verify = false;  // write --verify
    bool force = false;   // read --force: over a file another program changed meanwhile
    std::string file;
};

// The UTF-8 name of a path (on Windows path::string() is not that).
std::string Utf8Name(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// frame.dwn goes to a folder of this run, removed at the end. A guessable
// name in the shared temp folder could be taken over before us, and the
// image read back from it would not be ours.
struct ScratchFolder {
    ScratchFolder() {
        if (auto made = platform::MakePrivateTempFolder("velk-frame-", &reason)) {
            path = *made;
            // A signal during the transfer must not leave them behind.
            folderGuard = std::make_unique<RemovedOnSignal>(Utf8Name(path));
            fileGuard = std::make_unique<RemovedOnSignal>(Utf8Name(path / kDownloadFileName));
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;  // empty when none could be made
    std::string reason;          // why not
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
                  bool defaultsWhenMissing, std::ostream& err) {
    ResetToDefaults(s.doc);
    const bool read = !defaultsWhenMissing || FileExists(path);
    // What is on disk now, for the check before the file is replaced.
    s.doc.documentRead = MissingFileStamp(path);
    std::string reason;
    // Not the editor's message: it promises initial values, and nothing is set here.
    if (read && !LoadFrameFileInto(path, s.doc.document.reference, s.portIndex, reason,
                                   &s.doc.documentRead)) {
        err << "velk-frame: " << path << ": cannot be opened"
            << (reason.empty() ? "" : ": " + reason) << "\n";
        return false;
    }
    Revert(s.doc);
    return true;
}

// The command's outcome, then the disconnect's: both must succeed.
int Finish(LinkSession& link, const Outcome& outcome, const OnlineArgs& a) {
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false, a.err);
    return ExitStatus(outcome ? disconnected : outcome);
}

// What the editor checks before anything goes out: the panel's time
// settings as it stores them, and the frames the download image is built
// from when they go too (in the editor only after the basic parameters).
bool CheckBeforeSending(const Image& working, const TransferArgs& t, platform::Shell& shell,
                        std::ostream& err) {
    static const char* const kTimeNames[kTimeSettingCount] = {"Response Waiting Time", "Delay Time",
                                                              "Waiting Time between Chars"};
    if (const int bad = TimeSettingOutOfRange(working); bad >= 0) {
        shell.Message(nullptr, kTimeOutOfRange, std::nullopt, platform::Icon::Information);
        err << "velk-frame: " << t.file << ": " << kTimeNames[bad] << " "
            << static_cast<int>(working.U8(kTimeSettingRules[bad].offset)) << " is above "
            << kTimeSettingRules[bad].max << "; nothing was sent\n";
        return false;
    }
    return t.option == kOptionBasicParameters || CheckImmediateResponses(working, shell, nullptr);
}

int Write(LinkSession& link, TransferState& s, const OnlineArgs& a, const TransferArgs& t,
          std::ostream& out, std::ostream& err) {
    if (!LoadDocument(s, link.shell, t.file, false, err))
        return 1;
    // As the editor: the channel and the baud rate are the document's.
    const Image& working = s.doc.document.working;
    if (!CheckBeforeSending(working, t, link.shell, err))
        return 1;
    s.choices.currentChannel = working.U16(doc::kChannel);
    s.choices.requestedBaudCode =
        BaudCodeOfEntry(DecodeCommFormat(working.U16(doc::kCommFormat)).baud);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    if (StopBeforeTheCommand())
        return Finish(link, Outcome::Cancelled(), a);
    LinkTarget target{a.slot, 0, t.option};
    const Outcome written = RunWriteCommand(link, s.doc, nullptr, target, s.choices.currentChannel,
                                            s.choices.requestedBaudCode);
    if (!written || !t.verify)
        return Finish(link, written, a);
    const int verified = VerifyChannel(link, s.doc.document.working, target, out);
    const int finished = Finish(link, written, a);
    return verified != 0 ? verified : finished;
}

int Read(LinkSession& link, TransferState& s, const OnlineArgs& a, const TransferArgs& t,
         std::ostream& err) {
    if (!LoadDocument(s, link.shell, t.file, true, err))
        return 1;
    // A file that cannot take the result is found before the transfer,
    // a disk without room for it included.
    std::string refusal;
    if (Utf8Length(t.file) > kMaxFramePathChars)
        refusal = t.file + ": the path is longer than " + std::to_string(kMaxFramePathChars) +
                  " characters";
    else if (const SaveResult can = CanWriteFileReplacing(t.file, kImageSize); !can)
        refusal = can.text;
    if (!refusal.empty()) {
        err << "velk-frame: " << refusal << "; nothing was read\n";
        return 1;
    }
    s.choices.currentChannel = t.channel;
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    if (StopBeforeTheCommand())
        return Finish(link, Outcome::Cancelled(), a);
    // A signal stops it before a block; once the image is complete it is
    // saved, whenever a signal came.
    const Outcome read = RunReadCommand(link, s.doc, nullptr, {a.slot, t.channel, t.option});
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false, a.err);
    if (!read)
        return ExitStatus(read);
    // The read changed only the document; the file takes it now, unless
    // another program saved it meanwhile.
    SaveOptions options;
    if (!t.force)
        options.unchangedSince = &s.doc.documentRead;
    const SaveResult saved = WriteFrameFileFrom(t.file, s.doc.document.working, s.portIndex,
                                                link.shell, nullptr, options);
    if (!saved) {
        PrintSaveFailure(saved, err);
        return 1;
    }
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
    if (!StopBeforeTheCommand())
        CheckModuleVersion(link, nullptr, a.slot, kFeatureNone, VersionReport::Silent,
                           s.choices.currentChannel);
    Outcome outcome;
    if (StopBeforeTheCommand())
        outcome = Outcome::Cancelled();
    else if (a.command == "run")
        outcome = StartLink(link, nullptr, target);
    else if (a.command == "stop")
        outcome = StopLink(link, nullptr, target, 1);
    else
        outcome = RunLoopbackTest(link, nullptr, target, 1);
    return Finish(link, outcome, a);
}

int RunCommand(CommandContext& ctx, const OnlineArgs& a, const TransferArgs& t,
               const ScratchFolder& scratch) {
    EnsureQtCoreApplication();
    TransferShell shell(ctx.shell, ctx.out);
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    auto state = std::make_unique<TransferState>();
    state->doc.folders.userDataFolder = Utf8Name(scratch.path);

    if (a.command == "write")
        return Write(link, *state, a, t, ctx.out, ctx.err);
    if (a.command == "read")
        return Read(link, *state, a, t, ctx.err);
    return Control(link, *state, a, t);
}

int RunTransfer(CommandContext& ctx, const OnlineArgs& a, const TransferArgs& t) {
    // Made before the signals are taken, its clean-up comes with the second one.
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        ctx.err << "velk-frame: no temporary folder for frame.dwn: " << scratch.reason << "\n";
        return 1;
    }
    return RunInterruptible(
        ctx, [&] { return RunCommand(ctx, a, t, scratch); },
        a.command == "read" ? "; nothing was written to " + t.file : "");
}

}  // namespace

void AddTransferCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Online commands");
    // write and read: which part goes, and the file.
    auto transfer = [&](const char* name, const char* description,
                        std::initializer_list<CLI::Option*> needs) {
        CLI::App* sub = AddCommand(app, ctx, name, description, needs, {ctx.cpu});
        auto t = std::make_shared<TransferArgs>();
        auto parts = std::make_shared<TransferParts>();
        AddTransferPartFlags(sub, ctx, *parts);
        if (std::string(name) == "write")
            AddFlag(sub, "--verify", t->verify, "then read back and compare as verify does");
        else
            AddFlag(sub, "--force", t->force,
                    "replace FILE.frm even when another program changed it meanwhile");
        sub->add_option("FILE.frm", t->file, "the frame file")->required();
        Run(sub, ctx, [&ctx, t, parts, name] {
            t->option = parts->Option();
            t->channel = ctx.shared.channel;
            return RunTransfer(ctx, OnlineArgsOf(ctx, name), *t);
        });
    };
    transfer("write",
             "stop the file's channel on the module in slot N and write its basic parameters, "
             "frames or both (default all); --verify then reads them back and compares as "
             "verify does",
             {ctx.port, ctx.slot});
    transfer("read",
             "read the basic parameters, frames or both (default all) of the module in slot N "
             "into FILE.frm (made from the defaults when it does not exist; one another program "
             "changed meanwhile is replaced only with --force)",
             {ctx.port, ctx.slot, ctx.channel});
    for (const auto& command : {std::pair{"run", "start the channel's communication"},
                                {"stop", "stop the channel's communication"},
                                {"loopback", "run the module's loopback test on the channel"}}) {
        const char* name = command.first;
        const char* description = command.second;
        CLI::App* sub =
            AddCommand(app, ctx, name, description, {ctx.port, ctx.slot, ctx.channel}, {ctx.cpu});
        Run(sub, ctx, [&ctx, name] {
            TransferArgs t;
            t.channel = ctx.shared.channel;
            return RunTransfer(ctx, OnlineArgsOf(ctx, name), t);
        });
    }
}

}  // namespace velk::cli
