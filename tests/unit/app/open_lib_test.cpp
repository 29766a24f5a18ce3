#include "app/open_lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

using platform::Answer;

class OpenLibTest : public ::testing::Test {
  protected:
    test::RecordingShell shell;
    FileDialogDescription dialog;
    LoadedLibrary library;
    test::TempDir dir;
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;

    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.File(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(OpenLibTest, LoadsTheWholeFileAndItsKindByte) {
    std::vector<uint8_t> first(40, 0x11);
    first[17] = 0x42;
    std::vector<uint8_t> second = {1, 2, 3, 4, 5};  // shorter than 18 bytes
    std::string firstPath = MakeFile("first.lib", first);
    std::string secondPath = MakeFile("second.lib", second);

    shell.fileNames.push_back(firstPath);
    OpenLib(shell, dialog, owner, library);
    EXPECT_EQ(shell.fileDialogs.back().pattern, "*.lib");
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(library.image->path, firstPath);
    EXPECT_EQ(library.image->bytes, first);
    EXPECT_EQ(library.image->header.kindByte, 0x42);

    // Cancelling the next dialog keeps the first library; the dialog opened on its name.
    OpenLib(shell, dialog, owner, library);
    EXPECT_EQ(shell.fileDialogs.back().initialName, firstPath);
    EXPECT_EQ(library.image->path, firstPath);
    EXPECT_EQ(library.image->bytes, first);

    // The second replaces it; with no byte at offset 17 the kind is 0.
    shell.fileNames.push_back(secondPath);
    OpenLib(shell, dialog, owner, library);
    EXPECT_EQ(library.image->path, secondPath);
    EXPECT_EQ(library.image->bytes, second);
    EXPECT_EQ(library.image->header.kindByte, 0);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(OpenLibTest, OfAnUnreadableNameKeepsTheLibraryAndItsPath) {
    std::vector<uint8_t> lib(20, 7);
    std::string path = MakeFile("good.lib", lib);
    shell.fileNames.push_back(path);
    OpenLib(shell, dialog, owner, library);

    // A name that does not exist: created on Yes, then it cannot be read.
    // Path and bytes stay together: the name shown is the file that is sent.
    std::string missing = dir.File("missing.lib");
    shell.fileNames.push_back(missing);
    shell.answers.push_back(Answer::Yes);
    OpenLib(shell, dialog, owner, library);
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(library.image->path, path);
    EXPECT_EQ(library.image->bytes, lib);
    EXPECT_EQ(library.image->header.kindByte, 7);

    // A folder is no library file either, and the message says what it is.
    shell.boxes.clear();
    std::filesystem::create_directory(dir.File("folder.lib"));
    shell.fileNames.push_back(dir.File("folder.lib"));
    OpenLib(shell, dialog, owner, library);
    EXPECT_EQ(library.image->path, path);
    EXPECT_EQ(library.image->bytes, lib);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, dir.File("folder.lib") +
                                            ": is a directory; it was not loaded.\n"
                                            "The library stays " +
                                            path + ".");
    EXPECT_EQ(shell.boxes[0].Caption(), "Open Lib");

    // Nothing loaded and an unreadable name: still nothing loaded.
    LoadedLibrary none;
    shell.fileNames.push_back(dir.File("folder.lib"));
    OpenLib(shell, dialog, owner, none);
    EXPECT_FALSE(none.Loaded());
}

}  // namespace
}  // namespace velk
