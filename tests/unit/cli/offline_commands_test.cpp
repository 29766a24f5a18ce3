#include "cli/offline_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "document/file_io.h"
#include "document/frame_file.h"
#include "document/frame_record.h"
#include "support/core/temp_dir.h"

namespace velk::cli {
namespace {

// The status comes from what the command did: a shown message neither makes
// a failure nor is needed for one.
TEST(OfflineCommands, StatusComesFromWhatTheCommandDid) {
    test::TempDir dir;
    const std::string good = dir.File("good.frm");
    const std::string missing = dir.File("missing.frm");

    // A frame whose immediate response names no frame: opens, but builds no image.
    Image image;
    ResetToDefaults(image);
    FrameRecord r = FrameRecord::From(image, 0);
    r.SetName("ASK");
    r.SetImmediateResponse("NOBODY");
    r.StoreTo(image, 0);
    image.SetU16(doc::kChannel, EncodeChannelWord(image.U16(doc::kChannel), 0));
    const std::string dangling = dir.File("dangling.frm");
    ASSERT_TRUE(WriteFileReplacing(dangling, image.data(), kImageSize));

    std::ofstream(dir.File("bad.json")) << "{";

    struct Case {
        std::vector<std::string> args;
        int status;
        int messages;
    };
    const Case cases[] = {
        {{"new", good}, 0, 0},
        {{"show", good}, 0, 0},
        {{"export", good}, 0, 0},
        {{"dwn", good, dir.File("good.dwn")}, 0, 0},
        {{"diff", good, good}, 0, 0},
        // Only velk-frame's line naming the file: the editor's message would
        // promise initial values.
        {{"show", missing}, 1, 0},
        {{"diff", good, missing}, 1, 0},
        {{"dwn", dangling, dir.File("dangling.dwn")}, 1, 1},
        {{"new", dir.File("no/such/folder.frm")}, 1, 0},  // the failure is a line of its own
        {{"import", dir.File("bad.json"), dir.File("out.frm")}, 1, 0},
        {{"show"}, 2, 0},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        ConsoleShell shell(err);
        CommandContext ctx(shell, out, err);
        std::unique_ptr<CLI::App> app = MakeApp(ctx);
        AddOfflineCommands(*app, ctx);
        std::vector<const char*> argv{"velk-frame"};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        EXPECT_EQ(RunCommandLine(*app, ctx, static_cast<int>(argv.size()), argv.data()), c.status)
            << c.args[0] << " " << err.str();
        EXPECT_EQ(shell.messages, c.messages) << c.args[0] << " " << err.str();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("dangling.dwn")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.frm")));
}

}  // namespace
}  // namespace velk::cli
