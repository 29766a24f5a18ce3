// The editor's command line, read before Qt: its own options, a frame file,
// and Qt's options passed by with their values.

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "res/version.h"

namespace velk::test {
namespace {

using Action = EditorCommandLine::Action;

// One command line, without the program's name, and the whole result expected of it. A file of
// nullopt means that none was named.
struct Case {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> file;
    std::string error;
};

// Each row checks action, file and error together, so a row also pins what must stay unset. Help
// or version does not drop a file already read: "a.frm --version" still yields a.frm, while two
// files yield an error and no file.
TEST(EditorCommandLineTest, ActionsFilesAndQtOptions) {
    const Case cases[] = {
        {{}, Action::Run, std::nullopt, ""},
        {{"a.frm"}, Action::Run, "a.frm", ""},
        {{"--help"}, Action::Help, std::nullopt, ""},
        {{"-h"}, Action::Help, std::nullopt, ""},
        {{"a.frm", "--version"}, Action::Version, "a.frm", ""},
        // Qt's options, their values not taken for a file.
        {{"-platform", "offscreen", "a.frm"}, Action::Run, "a.frm", ""},
        {{"--style", "fusion", "-reverse", "a.frm"}, Action::Run, "a.frm", ""},
        {{"-platform", "offscreen"}, Action::Run, std::nullopt, ""},
        {{"-widgetcount"}, Action::Run, std::nullopt, ""},
        // After --, dashes are a name.
        {{"--", "-odd.frm"}, Action::Run, "-odd.frm", ""},
        {{"--", "--help"}, Action::Run, "--help", ""},
        {{"-"}, Action::Run, "-", ""},
        // Refused.
        {{"--bogus"}, Action::Fail, std::nullopt, "unknown option --bogus"},
        {{"a.frm", "b.frm"},
         Action::Fail,
         std::nullopt,
         "one frame file at a time: a.frm and b.frm"},
        {{""}, Action::Fail, std::nullopt, "an empty file name"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        // Brackets around each argument keep an empty one visible in a failure: it shows as [].
        SCOPED_TRACE(shown);
        EditorCommandLine cl = ParseEditorCommandLine(c.args);
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.error, c.error);
    }
}

TEST(EditorCommandLineTest, HelpNamesTheOptionsAndVersionTheProject) {
    const std::string help = EditorHelpText();
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means that the text opens with this usage line.
    EXPECT_EQ(help.rfind("usage: velk-frame-editor [FILE.frm]\n", 0), 0u) << help;
    for (const char* option : {"--help", "--version", "-platform"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Compared whole, final newline included.
    EXPECT_EQ(EditorVersionText(), std::string("velk-frame-editor ") + res::kVersion + "\n");
}

}  // namespace
}  // namespace velk::test
