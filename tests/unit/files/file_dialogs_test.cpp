/*
 * Drives the open and save dialogs through a recording shell that shows no window: a test queues
 * the names and answers a user would give, then reads back the dialogs and message boxes that were
 * requested. PrepareFileDialog has to come first, as it stores the file kind and the document in
 * the description that the later ask calls use. An accepted name gets its default extension, is
 * compared with the files on disk and may lead to a question, where No opens the dialog again. The
 * caller's name changes only when the call returns true.
 */
#include "files/file_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/core/recording_shell.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

using platform::Answer;
using platform::FileDialogSpec;

// The shell keeps two queues that feed the code, fileNames and answers, and two records of what it
// asked for, fileDialogs and boxes. An empty fileNames queue acts as Cancel. The records grow over
// a whole test, so one with several rounds clears them in between.
class FileDialogsTest : public ::testing::Test {
  protected:
    test::RecordingShell shell;
    FileDialogDescription dialog;
    test::TempDir dir;
    // Only the address matters: it serves as a window reference that can be compared with the
    // owner of a box.
    int ownerTag = 0;
    platform::WindowRef owner = &ownerTag;

    // Puts a real file in the temporary folder, because the dialogs look at the disk to decide
    // whether to ask. The stream closes on return, so the bytes are there before the path is used.
    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.File(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(FileDialogsTest, EachKindOffersItsOneFilter) {
    struct Case {
        FileKind kind;
        const char* filter;
        const char* pattern;
        const char* ext;
    };
    const Case cases[] = {
        {FileKind::Frame, "Frame Files (*.FRM)", "*.frm", "frm"},
        {FileKind::Os, "OS Files (*.BIN)", "*.bin", "bin"},
        {FileKind::Library, "LIB Files (*.LIB)", "*.lib", "lib"},
    };
    // One description serves all three kinds, so each round also shows that preparing it again
    // replaces the previous filter and extension.
    for (const Case& c : cases) {
        PrepareFileDialog(dialog, owner, c.kind);
        std::string name = "start.name";
        AskOpenFileName(shell, dialog, owner, name);  // cancelled: the queue is empty
        ASSERT_FALSE(shell.fileDialogs.empty());
        const FileDialogSpec& spec = shell.fileDialogs.back();
        EXPECT_EQ(spec.mode, FileDialogSpec::Mode::Open);
        EXPECT_EQ(spec.filterText, c.filter);
        EXPECT_EQ(spec.pattern, c.pattern);
        EXPECT_EQ(spec.defaultExtension, c.ext);
        EXPECT_EQ(spec.initialName, "start.name");
        EXPECT_EQ(name, "start.name");  // a cancelled dialog keeps the buffer
    }
}

TEST_F(FileDialogsTest, RunCallWithoutPreparationReusesThePreviousKind) {
    PrepareFileDialog(dialog, owner, FileKind::Os);
    std::string name;
    AskOpenFileName(shell, dialog, owner, name);
    // The pattern still comes from the earlier preparation, while the mode follows from the
    // function called.
    AskSaveFileName(shell, dialog, owner, name);
    ASSERT_EQ(shell.fileDialogs.size(), 2u);
    EXPECT_EQ(shell.fileDialogs[1].pattern, "*.bin");
    EXPECT_EQ(shell.fileDialogs[1].mode, FileDialogSpec::Mode::Save);
}

TEST_F(FileDialogsTest, OpenOfAnExistingFileAsksNothing) {
    std::string path = MakeFile("a.frm", {1, 2, 3});
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    shell.fileNames.push_back(path);
    std::string name;
    // No answer is queued, as an existing file must not lead to a question.
    EXPECT_TRUE(AskOpenFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, path);
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(FileDialogsTest, OpenOfAMissingNameAsksToCreateIt) {
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    // The typed name has no extension. It becomes new.frm before the disk is searched, so the
    // question and the result both carry the full name.
    shell.fileNames.push_back(dir.File("new"));
    shell.answers.push_back(Answer::Yes);
    std::string name = "before";
    EXPECT_TRUE(AskOpenFileName(shell, dialog, owner, name));
    ASSERT_EQ(shell.boxes.size(), 1u);
    const auto& box = shell.boxes[0];
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.spec.text,
              dir.File("new.frm") + "\nThis file does not exist.\nDo you want to create it?");
    EXPECT_EQ(box.Caption(), "Open");
    EXPECT_EQ(box.spec.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(name, dir.File("new.frm"));
    EXPECT_EQ(shell.fileDialogs.size(), 1u);
}

// No to the create question returns to the file list, on the name refused,
// as the common dialog does; only the dialog's Cancel ends the command.
TEST_F(FileDialogsTest, NoToCreateReturnsToTheDialogForAnotherName) {
    const std::string existing = MakeFile("old.frm", {9});
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    // The first name becomes new.frm, which does not exist, and is refused with No. The second
    // exists and needs no question, which gives two dialogs but a single box.
    shell.fileNames = {dir.File("new"), existing};
    shell.answers = {Answer::No};
    std::string name = "before";
    EXPECT_TRUE(AskOpenFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, existing);
    ASSERT_EQ(shell.fileDialogs.size(), 2u);
    EXPECT_EQ(shell.fileDialogs[0].initialName, "before");
    EXPECT_EQ(shell.fileDialogs[1].initialName, dir.File("new.frm")) << "the refused name";
    EXPECT_EQ(shell.fileDialogs[1].initialFolder, dir.path().string());
    EXPECT_EQ(shell.boxes.size(), 1u);

    shell.boxes.clear();
    shell.fileDialogs.clear();
    // With one name queued, the dialog that follows the No finds the queue empty and counts as
    // cancelled. The refused name was shown in that dialog but must not reach the caller.
    shell.fileNames = {dir.File("new")};
    shell.answers = {Answer::No};
    name = "before";
    EXPECT_FALSE(AskOpenFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, "before");
    EXPECT_EQ(shell.fileDialogs.size(), 2u) << "the second one cancelled";
    EXPECT_EQ(shell.boxes.size(), 1u);
}

TEST_F(FileDialogsTest, SaveAppendsTheDefaultExtensionOnlyWhenThereIsNone) {
    struct Case {
        FileKind kind;
        std::string typed;
        std::string saved;
    };
    // An extension counts whatever its case and even when it does not fit the filter, so other.txt
    // stays as typed.
    const Case cases[] = {
        {FileKind::Frame, "plain", "plain.frm"},
        {FileKind::Frame, "keep.FRM", "keep.FRM"},
        {FileKind::Frame, "other.txt", "other.txt"},
        {FileKind::Os, "image", "image.bin"},
    };
    for (const Case& c : cases) {
        PrepareFileDialog(dialog, owner, c.kind);
        shell.fileNames.push_back(dir.File(c.typed));
        std::string name;
        EXPECT_TRUE(AskSaveFileName(shell, dialog, owner, name));
        EXPECT_EQ(name, dir.File(c.saved));
    }
    // None of these names exists in the temporary folder, so nothing had to be replaced.
    EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(FileDialogsTest, SaveOverAnExistingFileAsksFirst) {
    std::string path = MakeFile("old.frm", {9});
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    // A search for the bare "old" would find no file and the replacement would go unasked. The
    // question has to be decided on old.frm.
    shell.fileNames.push_back(dir.File("old"));  // the extension comes first
    shell.answers.push_back(Answer::Yes);
    std::string name = "kept";
    EXPECT_TRUE(AskSaveFileName(shell, dialog, owner, name));
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].spec.text, path + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(shell.boxes[0].Caption(), "Save As");
    EXPECT_EQ(shell.boxes[0].spec.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(name, path);
    EXPECT_EQ(shell.fileDialogs.size(), 1u);
}

TEST_F(FileDialogsTest, NoToReplaceReturnsToTheDialogForAnotherName) {
    std::string path = MakeFile("old.frm", {9});
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    // No, then another name; No, then the dialog cancelled.
    shell.fileNames = {path, dir.File("other")};
    shell.answers = {Answer::No};
    std::string name = "kept";
    EXPECT_TRUE(AskSaveFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, dir.File("other.frm"));
    ASSERT_EQ(shell.fileDialogs.size(), 2u);
    EXPECT_EQ(shell.fileDialogs[0].initialName, "kept");
    EXPECT_EQ(shell.fileDialogs[1].initialName, path) << "the refused name, to change";
    EXPECT_EQ(shell.fileDialogs[1].initialFolder, dir.path().string());
    EXPECT_EQ(shell.boxes.size(), 1u);

    shell.fileDialogs.clear();
    // The only queued name is refused, so the second dialog is cancelled and the call fails with
    // the caller's name untouched.
    shell.fileNames = {path};
    shell.answers = {Answer::No};
    name = "kept";
    EXPECT_FALSE(AskSaveFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(shell.fileDialogs.size(), 2u);
    // Asking for a name must leave the file alone, so the byte written at the start is still
    // there.
    EXPECT_EQ(std::vector<uint8_t>{9}, ReadAll(path)) << "nothing is written";
}

TEST_F(FileDialogsTest, DialogStartsInTheDocumentsFolderElseHome) {
    namespace fs = std::filesystem;
    // Used only as text to compare with; the function gives the fallback back as it is, so the
    // folder need not exist.
    const std::string home = "/home/someone";
    // The expected folder is in canonical form because the temporary folder itself may be reached
    // through a symbolic link.
    const std::string folder = fs::canonical(dir.path()).string();
#ifndef _WIN32
    // GCC 12's libstdc++ on mingw makes no symbolic links (create_symlink
    // throws "Function not implemented"): that case is left out there.
    fs::create_symlink("/proc", dir.path() / "proc-link");
#endif
    struct Case {
        std::string document;
        std::string start;
    };
    // What counts is whether the document's folder exists, not the document: not-yet.frm starts in
    // the temporary folder, gone/doc.frm at home. Folders in the pseudo file systems exist too and
    // still give home, even when reached through a link.
    const Case cases[] = {
        {MakeFile("doc.frm", {1}), folder},  // a document in a folder
        {dir.File("not-yet.frm"), folder},   // a name to be created there
        {"", home},                          // untitled
        {"bare.frm", home},                  // no folder at all
        {dir.File("gone/doc.frm"), home},    // a folder that is not there
#ifndef _WIN32  // Linux's pseudo file systems (wine shows them as Z:\proc...)
        {"/proc/doc.frm", home},
        {"/proc/self/doc.frm", home},
        {"/sys/kernel/doc.frm", home},
        {"/dev/doc.frm", home},
        {dir.File("proc-link/doc.frm"), home},  // a link into one
#endif
        {"/processes/doc.frm", home},  // no such folder, not /proc
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDialogStartFolder(c.document, home), c.start) << c.document;

    // The dialogs take it from the document when the initial name has no
    // folder, else from the initial name.
    PrepareFileDialog(dialog, owner, FileKind::Library, dir.File("doc.frm"));
    std::string lib;
    AskOpenFileName(shell, dialog, owner, lib);
    EXPECT_EQ(shell.fileDialogs.back().initialFolder, folder);
#ifndef _WIN32
    PrepareFileDialog(dialog, owner, FileKind::Frame, "/proc/doc.frm");
    std::string inProc = "/proc/doc.frm";
    AskSaveFileName(shell, dialog, owner, inProc);
    // Only the starting folder is replaced; the initial name keeps its full path.
    EXPECT_EQ(shell.fileDialogs.back().initialFolder, UserHomeFolder());
    EXPECT_EQ(shell.fileDialogs.back().initialName, "/proc/doc.frm");
#endif

    // Untitled, or a kind without a document: the folder of the last name a
    // dialog gave (of any kind), not the home.
    const std::string other = dir.File("other");
    std::filesystem::create_directories(other);
    PrepareFileDialog(dialog, owner, FileKind::Os, dir.File("doc.frm"));
    // The document lies in the outer folder and the chosen name in "other", so the next dialog
    // shows which of the two is remembered.
    shell.fileNames.push_back(other + "/new-os.bin");
    std::string os;
    ASSERT_TRUE(AskSaveFileName(shell, dialog, owner, os));
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    std::string untitled;
    // The queue is empty, so this dialog is cancelled, but its starting folder is recorded all the
    // same. It also shows that preparing without a document drops the one given before.
    AskSaveFileName(shell, dialog, owner, untitled);
    EXPECT_EQ(shell.fileDialogs.back().initialFolder, fs::canonical(other).string());
    // The document's folder comes first.
    PrepareFileDialog(dialog, owner, FileKind::Frame, dir.File("doc.frm"));
    AskSaveFileName(shell, dialog, owner, untitled);
    EXPECT_EQ(shell.fileDialogs.back().initialFolder, folder);
}

TEST_F(FileDialogsTest, NameLongerThanTheBufferIsRefused) {
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    // The file name alone has 304 characters, which is more than the name buffer takes. The
    // refusal comes as a box, and the caller's name stays.
    std::string longName = dir.File(std::string(300, 'x') + ".frm");
    shell.fileNames.push_back(longName);
    std::string name = "kept";
    EXPECT_FALSE(AskSaveFileName(shell, dialog, owner, name));
    EXPECT_EQ(name, "kept");
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_NE(shell.boxes[0].spec.text.find("too long"), std::string::npos);

    // The name shown is cut between characters, never inside one.
    shell.boxes.clear();
    std::string accented;
    for (int i = 0; i < 150; ++i)
        accented += "\xC3\xA9";  // é
    // Each é takes two bytes, so the prefix "x" moves all character limits from even to odd
    // offsets. A cut at a fixed byte count would split a character in one of the two rounds.
    for (std::string prefix : {"", "x"}) {
        shell.boxes.clear();
        shell.fileNames.push_back(prefix + accented + ".frm");
        EXPECT_FALSE(AskSaveFileName(shell, dialog, owner, name));
        ASSERT_EQ(shell.boxes.size(), 1u);
        const std::string& text = shell.boxes[0].spec.text;
        // The dots mark the cut, and 64 characters are expected before it: 128 bytes without the
        // prefix, and 1 + 2 * 63 = 127 bytes with it. A fixed cut at 128 would end inside an é in
        // the second round.
        const size_t cut = text.find("...");
        ASSERT_NE(cut, std::string::npos);
        EXPECT_EQ(text.substr(0, cut),
                  (prefix + accented).substr(0, prefix.size() + 2 * (64 - prefix.size())));
    }
}

TEST_F(FileDialogsTest, DocumentNameGetsThePathAndKeepsTheTitle) {
    DocumentName doc;
    std::copy_n("title", 6, doc.title.begin());
    // The counts include the terminating zero, 13 + 1 for this path and 5 + 1 for the title, since
    // both fields are read back as C strings.
    std::copy_n("/old/path.frm", 14, doc.path.begin());
    PrepareFileDialog(dialog, owner, FileKind::Frame);
    shell.fileNames.push_back(dir.File("fresh"));
    EXPECT_TRUE(AskSaveFileName(shell, dialog, owner, doc));
    EXPECT_EQ(shell.fileDialogs.back().initialName, "/old/path.frm");
    EXPECT_EQ(std::string(doc.path.data()), dir.File("fresh.frm"));
    EXPECT_STREQ(doc.title.data(), "title");
}

}  // namespace
}  // namespace velk
