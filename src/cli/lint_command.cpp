#include "cli/lint_command.h"

#include <memory>
#include <ostream>
#include <string>

#include "cli/offline_commands.h"
#include "frames/frame_lint.h"

namespace velk::cli {

namespace {

// Control characters of a frame's name as \xNN: a file's bytes must not
// drive the terminal.
std::string Printable(const std::string& utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        unsigned code = 0x100;
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            code = next;
            ++i;
        }
        if (code < 0x100) {
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int Lint(const std::string& path, ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    if (!OpenFrameFile(path, image, portIndex, shell, err))
        return 2;
    const std::vector<LintFinding> findings = LintDocument(image);
    for (const LintFinding& f : findings)
        out << Printable(LintLine(image, f)) << "\n";
    return findings.empty() ? 0 : 1;
}

}  // namespace

void AddLintCommand(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    CLI::App* sub = AddCommand(app, ctx, "lint",
                               "what in the file's frames cannot work on the line, a line each "
                               "(\"frame 3 POLL: ...\"); exit status 0 when nothing is found, 1 "
                               "with findings, 2 when the file cannot be read",
                               {}, {});
    auto file = std::make_shared<std::string>();
    sub->add_option("FILE.frm", *file, "the frame file")->required();
    Run(sub, ctx, [&ctx, file] { return Lint(*file, ctx.shell, ctx.out, ctx.err); });
}

}  // namespace velk::cli
