// The save on Windows: a target another program holds open, the error of
// the step that failed, several names, leftovers, and what reading refuses.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/file_io.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they lie on disk, with no CRLF translation. A file that cannot be
// opened reads as an empty string, so a missing target shows up as a mismatch of text.
std::string ReadText(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes directly, without WriteFileReplacing, to play another program or an earlier state. The
// stream is a temporary, so it is flushed and closed before the function returns.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(PathFromUtf8(path), std::ios::binary | std::ios::trunc) << text;
}

SaveResult Save(const std::string& path, const std::string& text, const SaveOptions& o = {}) {
    return WriteFileReplacing(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), o);
}

// Counts the folder's own entries, not those of subfolders; a temporary or backup file left beside
// the target raises the number.
size_t Entries(const fs::path& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// Held open the way an editor or a spreadsheet holds it: no sharing of deletion.
HANDLE HoldOpen(const std::string& path) {
    // FILE_SHARE_DELETE is left out, so Windows refuses to delete or rename the file while the
    // handle is open, though others may still read it. The caller must close the handle.
    return CreateFileW(PathFromUtf8(path).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class SafeSaveWindowsTest : public ::testing::Test {
  protected:
    test::TempDir dir;
};

TEST_F(SafeSaveWindowsTest, ATargetHeldOpenIsRefusedAndKept) {
    const std::string path = dir.File("rows.csv");
    ASSERT_TRUE(Save(path, "first"));
    ASSERT_TRUE(Save(path, "second"));
    HANDLE held = HoldOpen(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The result is kept and the handle closed before anything is checked, so a failed expectation
    // does not leave the file locked when the temporary folder is removed.
    const SaveResult refused = Save(path, "third");
    CloseHandle(held);
    EXPECT_EQ(refused.failure, SaveResult::Failure::Refused);
    EXPECT_EQ(refused.text, path + ": is open in another program; close it there and save again");
    EXPECT_EQ(ReadText(path), "second");
    // One entry means the refused save took its own temporary file away again.
    EXPECT_EQ(Entries(dir.path()), 1u);
    // The same save now succeeds, which pins the refusal on the open handle alone.
    EXPECT_TRUE(Save(path, "third"));
    EXPECT_EQ(ReadText(path), "third");
}

// The failing step's own error, never the clean-up's.
TEST_F(SafeSaveWindowsTest, FailuresSayWhatFailed) {
    const SaveResult missing = Save(dir.File("no/such/x.frm"), "x");
    EXPECT_EQ(missing.failure, SaveResult::Failure::WriteFailed);
    // rfind with position 0 tests for a prefix. The system's wording after it varies with the
    // language of Windows, so the size check below asks only that some text follows.
    EXPECT_EQ(missing.text.rfind(dir.File("no/such/x.frm") + ": cannot be created: ", 0), 0u)
        << missing.text;
    EXPECT_GT(missing.text.size(), (dir.File("no/such/x.frm") + ": cannot be created: ").size());
    EXPECT_EQ(Save(dir.path().string(), "x").text, dir.path().string() + ": is not a regular file");

    InputRead read = ReadInputFile(dir.path().string(), 100, Oversize::Cut);
    EXPECT_EQ(read.error, "is a directory");
    // NUL is the Windows null device, which opens without any such file in a folder.
    read = ReadInputFile("NUL", 100, Oversize::Cut);
    EXPECT_EQ(read.error, "is a device");
}

TEST_F(SafeSaveWindowsTest, SeveralNamesAreRewrittenInPlaceWithoutABackupLeft) {
    const std::string a = dir.File("a.frm"), b = dir.File("b.frm");
    WriteText(a, std::string(300, 'o'));
    // CreateHardLinkW takes the new name first and the existing one second, so b becomes another
    // name of a's data.
    if (!CreateHardLinkW(PathFromUtf8(b).wstring().c_str(), PathFromUtf8(a).wstring().c_str(),
                         nullptr))
        GTEST_SKIP() << "no hard links on this file system";
    // Moving a new file over a would cut it loose from b, and b would still show the 300 old
    // bytes. Reading the 10 new ones through b proves that the shared data was rewritten and
    // shortened.
    ASSERT_TRUE(Save(a, "both names"));
    EXPECT_EQ(ReadText(b), "both names");
    EXPECT_EQ(Entries(dir.path()), 2u);
    // A backup left by an interrupted save: named, nothing written.
    WriteText(a + ".velk-backup", "earlier");
    // The save goes through b while the backup is named after a, so the check has to cover the
    // file's other names too.
    const SaveResult refused = Save(b, "later");
    EXPECT_EQ(refused.failure, SaveResult::Failure::BackupFound);
    EXPECT_NE(refused.text.find("a.frm.velk-backup"), std::string::npos) << refused.text;
    EXPECT_EQ(ReadText(a), "both names");
}

// A killed save's temporary file goes at the next save; one a running save
// holds stays.
TEST_F(SafeSaveWindowsTest, LeftoverTemporariesAreRemovedUnlessHeld) {
    const std::string path = dir.File("doc.frm");
    WriteText(path, "old");
    WriteText(path + ".~123-4", "left by a kill");
    WriteText(path + ".~55-5", "a save still running");
    // This handle stands for the running save: Windows will not delete the file while it is open,
    // which is what tells it from the leftover of a killed one.
    HANDLE held = HoldOpen(path + ".~55-5");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Save(path, "new"));
    CloseHandle(held);
    EXPECT_FALSE(fs::exists(PathFromUtf8(path + ".~123-4")));
    EXPECT_TRUE(fs::exists(PathFromUtf8(path + ".~55-5")));
}

TEST_F(SafeSaveWindowsTest, AFileChangedSinceItWasReadIsNotReplaced) {
    const std::string path = dir.File("r.frm");
    WriteText(path, "as read");
    const InputRead read = ReadInputFile(path, 100, Oversize::Cut);
    ASSERT_TRUE(read);
    // 26 bytes replace the 7 that were read, so the versions differ in size as well as in content.
    WriteText(path, "frame 5 of another program");
    SaveOptions options;
    // The option holds a pointer into read, so read has to outlive the save.
    options.unchangedSince = &read.stamp;
    EXPECT_EQ(Save(path, "mine", options).failure, SaveResult::Failure::Changed);
    EXPECT_EQ(ReadText(path), "frame 5 of another program");
}

}  // namespace
}  // namespace velk
#endif  // _WIN32
