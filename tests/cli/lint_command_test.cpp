// velk-frame lint and dissector as programs: the findings on stdout and the
// exit status (0 none, 1 findings, 2 wrong usage or an unreadable file).

#include <gtest/gtest.h>

#include <string>

#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// The arguments are pasted in as they stand, so each caller quotes its own paths.
CliRun Frame(const TempDir& dir, const std::string& args) {
    return RunCli(dir, Quote(VELK_FRAME_BINARY) + " " + args);
}

TEST(LintCommand, StatusSaysWhetherAnythingWasFound) {
    TempDir dir;
    const FrameSpec ack{.name = "ACK_RX", .direction = 2, .header = {0x06},
                        .segments = {{SegmentType::ArrayNone, "RD1", 4}}, .tail = {0x03}};
    // Only the name differs from ACK_RX, so direction, header, segment and tail give the two
    // frames one layout, which is what lint has to find.
    FrameSpec twin = ack;
    twin.name = "T\x01";  // a control character stays off the terminal
    const std::string clean = dir.File("clean.frm"), twins = dir.File("twins.frm");
    WriteImage(clean, DocumentOf({{1, ack}}));
    // The keys 1 and 3 are the frame numbers the finding prints.
    WriteImage(twins, DocumentOf({{1, ack}, {3, twin}}));

    const CliRun none = Frame(dir, "lint " + Quote(clean));
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");

    const CliRun found = Frame(dir, "lint " + Quote(twins));
    EXPECT_EQ(found.status, 1) << found.err;
    // The whole output is compared, so the pair must be reported once, from the later frame's
    // side, and the control byte must come out as the four characters \x01.
    EXPECT_EQ(found.out,
              "frame 3 T\\x01: no byte string tells it from frame 1 ACK_RX (both Receive, the "
              "same layout): the module and the monitor take every such frame for both\n");

    // Status 2 keeps an unreadable file apart from status 1, which a script may take as findings.
    const CliRun missing = Frame(dir, "lint " + Quote(dir.File("missing.frm")));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing.frm: cannot be opened"), std::string::npos) << missing.err;
    EXPECT_EQ(Frame(dir, "lint").status, 2);
    EXPECT_EQ(Frame(dir, "lint " + Quote(clean) + " extra").status, 2);
    EXPECT_EQ(Frame(dir, "--port /dev/null lint " + Quote(clean)).status, 2);
}

TEST(DissectorCommand, WritesTheScriptOrSaysWhyNot) {
    TempDir dir;
    const std::string file = dir.File("one.frm");
    WriteImage(file, DocumentOf({{0, {.name = "POLL", .header = {0x05}, .tail = {0x03}}}}));
    const CliRun made = Frame(dir, "dissector " + Quote(file));
    EXPECT_EQ(made.status, 0) << made.err;
    // Searching back from position 0 can match only there, so this checks that the output begins
    // with the script's first line.
    EXPECT_EQ(made.out.rfind("-- Velk I/F monitor captures", 0), 0u);
    EXPECT_NE(made.out.find("name = \"POLL\""), std::string::npos);
    const CliRun missing = Frame(dir, "dissector " + Quote(dir.File("missing.frm")));
    // Unlike lint, dissector has no findings to report, so a missing file gives status 1, and
    // stdout stays empty.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(Frame(dir, "dissector").status, 2);
}

}  // namespace
}  // namespace velk::test
