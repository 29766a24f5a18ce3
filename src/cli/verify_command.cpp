#include "cli/verify_command.h"

#include <ostream>
#include <sstream>

#include "cli/module_diff.h"
#include "cli/online_commands.h"
#include "document/frame_file.h"
#include "online/read_write.h"
#include "online/verify.h"
#include "platform/clock.h"
#include "port/serial_port.h"

namespace velk::cli {

bool IsVerifyCommand(std::string_view word) {
    return word == "verify";
}

int VerifyChannel(LinkSession& link, const Image& document, int32_t portIndex,
                  const LinkTarget& target, std::ostream& out) {
    ModuleChannelData data;
    const Outcome read = ReadModuleChannel(link, nullptr, target, data);
    if (!read)
        return ExitStatus(read);
    VerifyImages images;
    if (!MakeVerifyImages(document, data, link.shell, nullptr, images))
        return 1;
    const std::vector<std::string> lines = DiffWithModule(images, portIndex);
    for (const std::string& line : lines)
        out << line << "\n";
    return lines.empty() ? 0 : 1;
}

int RunVerifyCommand(const std::vector<std::string>& args, platform::Shell& shell,
                     std::ostream& out, std::ostream& err) {
    OnlineArgs a;
    std::string error;
    if (!ParseOnlineArgs(args, a, error)) {
        err << "velk-frame: " << error << "\n";
        return 2;
    }
    int option = kOptionAll;
    int optionFlags = 0;
    std::string file;
    for (const std::string& w : a.rest) {
        if (w == "--params" || w == "--frames" || w == "--all") {
            option = w == "--params"   ? kOptionBasicParameters
                     : w == "--frames" ? kOptionFrames
                                       : kOptionAll;
            ++optionFlags;
        } else if (!w.empty() && w[0] != '-' && file.empty()) {
            file = w;
        } else {
            err << "velk-frame: unexpected '" << w << "'\n";
            return 2;
        }
    }
    if (optionFlags > 1) {
        err << "velk-frame: give one of --params, --frames, --all\n";
        return 2;
    }
    if (a.slot < 0) {
        err << "velk-frame: verify needs --slot N (0 to 55)\n";
        return 2;
    }
    if (file.empty()) {
        err << "velk-frame: verify needs FILE.frm\n";
        return 2;
    }

    // The file as the editor opens it; its channel is the one verified.
    Image document;
    ResetToDefaults(document);
    int32_t portIndex = 0;
    if (!ReadFrameFileInto(file, document, portIndex, shell, nullptr))
        return 1;
    NormaliseSegments(document);

    EnsureQtCoreApplication();
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    const LinkTarget target{a.slot, document.U16(doc::kChannel), option};
    const int status = VerifyChannel(link, document, portIndex, target, out);
    std::ostringstream ignored;
    const Outcome disconnected = DisconnectOnline(link, ignored, false);
    return status != 0 ? status : ExitStatus(disconnected);
}

const char* VerifyCommandUsage() {
    return "  --port DEVICE verify --slot N [--params|--frames|--all] FILE.frm\n"
           "                            read the file's channel back from the module in slot N\n"
           "                            (into memory only) and print the fields that differ as\n"
           "                            diff does; exit status 0 when none does\n";
}

}  // namespace velk::cli
