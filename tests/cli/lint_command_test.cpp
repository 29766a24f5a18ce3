// velk-frame lint and dissector as programs: the findings on stdout and the
// exit status (0 none, 1 findings, 2 wrong usage or an unreadable file).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/core/cli_run.h"
#include "support/core/frame_builder.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

// args goes into the command line as it stands, so a caller quotes each path itself.
CliRun Frame(const TempDir& dir, const std::string& args) {
    return RunCli(dir, Quote(VELK_FRAME_BINARY) + " " + args);
}

TEST(LintCommand, StatusSaysWhetherAnythingWasFound) {
    TempDir dir;
    const FrameSpec ack{.name = "ACK_RX",
                        .direction = 2,
                        .header = {0x06},
                        .segments = {{SegmentType::ArrayNone, "RD1", 4}},
                        .tail = {0x03}};
    // Only the name differs, so the two frames accept exactly the same bytes.
    FrameSpec twin = ack;
    twin.name = "T\x01";  // a control character stays off the terminal
    const std::string clean = dir.File("clean.frm"), twins = dir.File("twins.frm");
    WriteImage(clean, DocumentOf({{1, ack}}));
    // The twin sits at index 3 with index 2 left out, so the expected "frame 3" shows that a
    // finding gives the frame's index and not its place among the defined ones.
    WriteImage(twins, DocumentOf({{1, ack}, {3, twin}}));

    const CliRun none = Frame(dir, "lint " + Quote(clean));
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");

    const CliRun found = Frame(dir, "lint " + Quote(twins));
    EXPECT_EQ(found.status, 1) << found.err;
    // The whole output is compared: the pair is reported once, from the later frame's side, and
    // the name's control byte comes out as the four characters \x01.
    EXPECT_EQ(found.out,
              "frame 3 T\\x01: no byte string tells it from frame 1 ACK_RX (both Receive, the "
              "same layout): the module and the monitor take every such frame for both\n");

    const CliRun missing = Frame(dir, "lint " + Quote(dir.File("missing.frm")));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing.frm: cannot be opened"), std::string::npos) << missing.err;
    // No file, one operand too many and an option that lint does not take share status 2 with the
    // unreadable file, so status 1 is left to mean findings.
    EXPECT_EQ(Frame(dir, "lint").status, 2);
    EXPECT_EQ(Frame(dir, "lint " + Quote(clean) + " extra").status, 2);
    EXPECT_EQ(Frame(dir, "--port /dev/null lint " + Quote(clean)).status, 2);
}

// A file that is not a whole frame file reads partly as defaults (or is
// cut): a finding of its own, first, and status 1 even when its frames pass.
TEST(LintCommand, AFileThatIsNotAWholeFrameFileIsAFinding) {
    TempDir dir;
    const FrameSpec poll{.name = "POLL", .header = {0x05}, .tail = {0x03}};
    // The name is five characters long, a real backslash among them, and not the two letters AA.
    const FrameSpec ack{.name = "A\\x41", .direction = 2, .header = {0x06}, .tail = {0x03}};
    const std::string whole = dir.File("whole.frm");
    WriteImage(whole, DocumentOf({{0, poll}, {1, ack}}));
    const std::string bytes = Slurp(whole);
    // The cases below are cut from these bytes and their texts give the sizes, 24100 + 3 = 24103
    // for the long one, so a wrong size here stops the test.
    ASSERT_EQ(bytes.size(), 24100u);
    struct Case {
        std::string name, content, first;
    } cases[] = {
        {"empty.frm", "",
         "the file holds 0 bytes; a frame file holds 24100: the rest reads as defaults"},
        {"cut.frm", bytes.substr(0, 300),
         "the file holds 300 bytes; a frame file holds 24100: the rest reads as defaults"},
        {"long.frm", bytes + "xyz",
         "the file holds 24103 bytes; a frame file holds 24100: the bytes after them are not read"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.File(c.name), std::ios::binary) << c.content;
        const CliRun r = Frame(dir, "lint " + Quote(dir.File(c.name)));
        EXPECT_EQ(r.status, 1) << c.name << r.err;
        // Only the first line is compared, since findings about the frames may follow it.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first) << c.name;
    }
    // The whole file passes; a backslash of a name is doubled, so that the
    // name "A\x41" does not read as "AA".
    const CliRun clean = Frame(dir, "lint " + Quote(whole));
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    const CliRun longOne = Frame(dir, "lint " + Quote(dir.File("long.frm")));
    // The three extra bytes are not read, so the frames are those of the whole file and no line
    // may start with "frame".
    EXPECT_EQ(longOne.out.find("\nframe"), std::string::npos) << "its frames pass: " << longOne.out;
    FrameSpec twin = ack;
    twin.name = "B";
    // A name is printed only in a finding, so the file is overwritten with two frames of one
    // layout to force one.
    WriteImage(whole, DocumentOf({{1, ack}, {2, twin}}));
    const CliRun escaped = Frame(dir, "lint " + Quote(whole));
    // Four backslashes in this literal are two in the output, which stand for the single one in
    // the name.
    EXPECT_NE(escaped.out.find("from frame 1 A\\\\x41 ("), std::string::npos) << escaped.out;
}

TEST(DissectorCommand, WritesTheScriptOrSaysWhyNot) {
    TempDir dir;
    const std::string file = dir.File("one.frm");
    WriteImage(file, DocumentOf({{0, {.name = "POLL", .header = {0x05}, .tail = {0x03}}}}));
    const CliRun made = Frame(dir, "dissector " + Quote(file));
    EXPECT_EQ(made.status, 0) << made.err;
    // rfind from position 0 can match only at the start, so the script must begin with this line.
    EXPECT_EQ(made.out.rfind("-- Velk I/F monitor captures", 0), 0u);
    EXPECT_NE(made.out.find("name = \"POLL\""), std::string::npos);
    const CliRun missing = Frame(dir, "dissector " + Quote(dir.File("missing.frm")));
    // An unreadable file is status 1 here, where lint gives 2; standard output stays empty, so no
    // partial script is left in a redirected file.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(Frame(dir, "dissector").status, 2);
}

}  // namespace
}  // namespace velk::test
