/*
 * Compares one module channel with a frame file and turns the result into an exit status. The
 * verify command loads the file first, then connects, compares and disconnects, so a file that
 * cannot be opened ends the run before the device is used. The comparison needs a connected link
 * and neither opens nor closes it, which lets the write command run it on its own connection
 * before disconnecting.
 */
#include "cli/verify_command.h"

#include <array>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/offline_commands.h"
#include "cli/online_commands.h"
#include "document/frame_file.h"
#include "online/module_diff.h"
#include "online/read_write.h"
#include "online/verify.h"
#include "platform/clock.h"
#include "port/serial_port.h"

namespace velk::cli {

int VerifyChannel(LinkSession& link, const Image& document, const LinkTarget& target,
                  std::ostream& out) {
    ModuleChannelData data;
    const Outcome read = ReadModuleChannel(link, nullptr, target, data);
    // A read cancelled by a signal keeps its own status, 128 plus the signal's number; another
    // failure gives 1.
    if (!read)
        return ExitStatus(read);
    VerifyImages images;
    if (!MakeVerifyImages(document, data, link.shell, nullptr, images))
        return 1;
    const std::vector<std::string> lines = DiffWithModule(images);
    for (const std::string& line : lines)
        out << line << "\n";
    return lines.empty() ? 0 : 1;
}

namespace {

int Verify(CommandContext& ctx, const OnlineArgs& a, const std::string& file, int option) {
    platform::Shell& shell = ctx.shell;
    std::ostream& out = ctx.out;
    // The file as the editor opens it; its channel is the one verified.
    Image document;
    int32_t portIndex = 0;
    if (!OpenFrameFile(file, document, portIndex, shell, ctx.err))
        return 1;

    EnsureQtCoreApplication();
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    const LinkTarget target{a.slot, document.U16(doc::kChannel), option};
    // A signal noted during the connect skips the read, but control still reaches the disconnect
    // below.
    const int status = StopBeforeTheCommand() ? ExitStatus(Outcome::Cancelled())
                                              : VerifyChannel(link, document, target, out);
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false, a.err);
    // The comparison's status wins: a difference stays 1 however the disconnect went, while a 0
    // becomes a failure when the disconnect fails.
    return status != 0 ? status : ExitStatus(disconnected);
}

}  // namespace

void AddVerifyCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Online commands");
    CLI::App* sub = AddCommand(app, ctx, "verify",
                               "read the file's channel back from the module in slot N (into "
                               "memory only) and print the fields that differ, named as the editor "
                               "names them, with the module's value and the file's; exit status "
                               "0 when none does",
                               {ctx.port, ctx.slot}, {ctx.cpu});
    // Shared because the callback runs after this function has returned; parsing fills both in
    // between.
    auto file = std::make_shared<std::string>();
    auto parts = std::make_shared<TransferParts>();
    AddTransferPartFlags(sub, ctx, *parts);
    sub->add_option("FILE.frm", *file, "the frame file")->required();
    Run(sub, ctx, [&ctx, file, parts] {
        const int option = parts->Option();
        return RunInterruptible(
            ctx, [&] { return Verify(ctx, OnlineArgsOf(ctx, "verify"), *file, option); });
    });
}

}  // namespace velk::cli
