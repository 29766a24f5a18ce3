/*
 * Checks a frame file without any link: the file is opened, its size and then its frames are
 * examined, and each finding is printed on stdout as one line. The findings are collected first,
 * so one list decides both the output and the exit status. AddLintCommand only declares the
 * command and its argument; the work happens in the callback it hands to Run.
 */
#include "cli/lint_command.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/offline_commands.h"
#include "frames/frame_lint.h"

namespace velk::cli {

namespace {

int Lint(const std::string& path, ConsoleShell& shell, std::ostream& out, std::ostream& err) {
    Image image;
    int32_t portIndex = 0;
    FileStamp read;
    if (!OpenFrameFile(path, image, portIndex, shell, err, &read))
        return 2;
    std::vector<LintFinding> findings;
    // The size comes from the stamp filled in while opening. Its finding is pushed first so that
    // it heads the list.
    if (std::optional<LintFinding> whole = LintFileSize(read.size))
        findings.push_back(*whole);
    for (LintFinding& f : LintDocument(image))
        findings.push_back(std::move(f));
    for (const LintFinding& f : findings)
        out << Printable(LintLine(image, f)) << "\n";
    return findings.empty() ? 0 : 1;
}

}  // namespace

void AddLintCommand(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Offline commands");
    CLI::App* sub = AddCommand(app, ctx, "lint",
                               "what in the file's frames cannot work on the line, a line each "
                               "(\"frame 3 POLL: ...\"), after a first line when the file is "
                               "not a whole frame file; exit status 0 when nothing is found, 1 "
                               "with findings, 2 when the file cannot be read or the findings "
                               "cannot be written",
                               {}, {});
    auto file = std::make_shared<std::string>();
    sub->add_option("FILE.frm", *file, "the frame file")->required();
    Run(sub, ctx, [&ctx, file] {
        // Status 1 already means that there are findings, so output that cannot be written needs
        // the 2.
        ctx.outputFailedStatus = 2;
        return Lint(*file, ctx.shell, ctx.out, ctx.err);
    });
}

}  // namespace velk::cli
