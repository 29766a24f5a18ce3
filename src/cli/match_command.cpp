/*
 * Looks up which frames of a file a given byte sequence is. The command line's words are joined
 * and parsed as hex, the file is opened and its channel compared with the one asked for, and the
 * matcher then names the frames or explains the nearest miss. The cheap checks come first, so
 * malformed bytes give status 2 even when the file could not be opened either.
 */
#include "cli/match_command.h"

#include <memory>
#include <ostream>
#include <string>

#include "cli/offline_commands.h"
#include "document/frame_file.h"
#include "frames/byte_pattern.h"
#include "frames/frame_matcher.h"

namespace velk::cli {

namespace {

int Match(const std::string& file, int channel, const std::vector<std::string>& words,
          ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    // Joining with spaces makes quoted and separate words equal: "02 41" and "03" become " 02 41
    // 03", as do three single words.
    std::string hex;
    for (const std::string& w : words)
        hex += " " + w;
    const std::optional<std::vector<uint8_t>> bytes = ParseHexBytes(hex);
    if (!bytes) {
        err << "velk-frame: match: the bytes are hex digits in pairs, as 02 41 03\n";
        return 2;
    }
    Image document;
    int32_t portIndex = 0;
    if (!OpenFrameFile(file, document, portIndex, shell, err))
        return 1;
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
    // More than one frame can match; each gets its own line and the status is still 0.
    for (int n : result.frames)
        out << "match: " << FrameLabel(document, n) << "\n";
    return 0;
}

}  // namespace

void AddMatchCommand(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    CLI::App* sub =
        AddCommand(app, ctx, "match",
                   "which frame of the file the bytes are (\"02 41 03\"); exit status 0 "
                   "when one matches, else where the nearest failed",
                   {ctx.channel}, {});
    // Held by shared pointers because the options fill them during parsing and the callback reads
    // them after this function has returned.
    auto file = std::make_shared<std::string>();
    auto words = std::make_shared<std::vector<std::string>>();
    sub->add_option("FILE.frm", *file, "the frame file")->required();
    sub->add_option("HEX", *words, "the bytes seen, as 02 41 03")->required();
    Run(sub, ctx, [&ctx, file, words] {
        const int status = Match(*file, ctx.shared.channel, *words, ctx.shell, ctx.out, ctx.err);
        // A message box of the editor means the file could not be read.
        return status == 0 && ctx.shell.messages > 0 ? 1 : status;
    });
}

}  // namespace velk::cli
