// The editor program's own options: answered on stdout with no display and
// no window (there is none to reach here), and a wrong command line refused
// before the display is looked for.

#ifdef VELK_EDITOR_PATH

#include <gtest/gtest.h>

#include <string>

#include "res/version.h"
#include "support/core/cli_run.h"
#include "support/core/temp_dir.h"

namespace velk::test {
namespace {

class EditorCommandLine : public ::testing::Test {
  protected:
    // No display of any kind, and a home of its own.
    CliRun Editor(const std::string& args) {
        return RunCli(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" +
                               Quote(dir.path().string()) + " " + Quote(VELK_EDITOR_PATH) + " " +
                               args);
    }
    TempDir dir;
};

TEST_F(EditorCommandLine, VersionAndHelpNeedNoDisplay) {
    CliRun version = Editor("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("velk-frame-editor ") + res::kVersion + "\n");
    EXPECT_EQ(version.err, "");

    for (const char* help : {"--help", "-h", "-platform xcb --help"}) {
        CliRun r = Editor(help);
        EXPECT_EQ(r.status, 0) << help << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: velk-frame-editor [FILE.frm]\n", 0), 0u) << help << r.out;
        EXPECT_EQ(r.err, "") << help;
    }
}

TEST_F(EditorCommandLine, AWrongCommandLineIsStatusTwoBeforeAnyDisplay) {
    for (const auto& [args, why] : {std::pair{"--frobnicate", "unknown option --frobnicate"},
                                    std::pair{"a.frm b.frm", "one frame file at a time"}}) {
        CliRun r = Editor(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("velk-frame-editor: ") + why, 0), 0u) << r.err;
    }
    // A file and no display: the display's failure, as without a file.
    CliRun file = Editor("a.frm");
    EXPECT_EQ(file.status, 1) << file.err;
    EXPECT_NE(file.err.find("DISPLAY is not set"), std::string::npos) << file.err;
}

}  // namespace
}  // namespace velk::test

#endif  // VELK_EDITOR_PATH
