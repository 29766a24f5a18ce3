#include "cli/match_command.h"

#include <ostream>

#include "document/frame_file.h"
#include "monitor/byte_pattern.h"
#include "monitor/frame_matcher.h"

namespace velk::cli {

bool IsMatchCommand(std::string_view word) {
    return word == "match";
}

int RunMatchCommand(const std::vector<std::string>& args, ConsoleShell& shell, std::ostream& out,
                    std::ostream& err) {
    std::string file;
    int channel = 0;
    std::string hex;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (w == "--channel") {
            if (i + 1 >= args.size() || (args[i + 1] != "232" && args[i + 1] != "422")) {
                err << "velk-frame: --channel takes 232 or 422\n";
                return 2;
            }
            channel = std::stoi(args[++i]);
        } else if (file.empty()) {
            file = w;
        } else {
            hex += " " + w;
        }
    }
    if (file.empty() || channel == 0 || hex.empty()) {
        err << "velk-frame: usage: velk-frame match FILE.frm --channel 232|422 HEX...\n";
        return 2;
    }
    const std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(hex);
    if (!bytes) {
        err << "velk-frame: match: the bytes are hex digits in pairs, as 02 41 03\n";
        return 2;
    }
    Image document;
    ResetToDefaults(document);
    int32_t portIndex = 0;
    if (!ReadFrameFileInto(file, document, portIndex, shell, nullptr))
        return 1;
    NormaliseSegments(document);
    // A frame file holds one channel; its frames say nothing about the other.
    if (document.U16(doc::kChannel) != channel) {
        err << "velk-frame: " << file << ": holds the frames of channel "
            << document.U16(doc::kChannel) << ", not " << channel << "\n";
        return 1;
    }
    const FrameMatchResult result =
        MatchFrame(document, bytes->data(), static_cast<int32_t>(bytes->size()));
    if (!result.Matched()) {
        out << FrameMatchDetail(document, result) << "\n";
        return 1;
    }
    for (int n : result.frames)
        out << "match: " << FrameLabel(document, n) << "\n";
    return 0;
}

const char* MatchCommandUsage() {
    return "  match FILE.frm --channel 232|422 HEX...\n"
           "                             which frame of the file the bytes are (\"02 41 03\");\n"
           "                             exit status 0 when one matches, else where the\n"
           "                             nearest failed\n";
}

}  // namespace velk::cli
