// The save on POSIX: file kinds, modes and owners, links, size limits and
// signals. Windows has none of these calls; its save has its own cases.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "document/file_io.h"
#include "support/core/temp_dir.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// reason: the failure's text after the file's name.
bool Save(const std::string& path, const std::string& text, std::string* reason = nullptr) {
    const SaveResult saved =
        WriteFileReplacing(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (reason && !saved) {
        EXPECT_EQ(saved.text.rfind(path + ": ", 0), 0u) << saved.text;
        *reason = saved.text.substr(std::min(saved.text.size(), path.size() + 2));
    }
    return static_cast<bool>(saved);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs body in a child process; its wait status.
int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class SafeSaveTest : public ::testing::Test {
  protected:
    test::TempDir dir;
};

// Whatever is not a regular file stays what it was, and nothing is left beside it.
TEST_F(SafeSaveTest, RefusesTargetsThatAreNotRegularFiles) {
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.File("folder");
    fs::create_directory(folder);
    const std::string socketPath = dir.File("sock");
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string linkToFifo = dir.File("to-pipe");
    fs::create_symlink("pipe", linkToFifo);

    struct Case {
        std::string path;
        fs::file_type type;
    } cases[] = {{fifo, fs::file_type::fifo},
                 {folder, fs::file_type::directory},
                 {socketPath, fs::file_type::socket},
                 {linkToFifo, fs::file_type::fifo}};
    const std::vector<std::string> before = Names(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(Save(c.path, "data", &reason));
        EXPECT_EQ(reason, "is not a regular file");
        EXPECT_EQ(fs::status(c.path).type(), c.type);
    }
    EXPECT_EQ(Names(dir.path()), before);
    close(s);
    // As a device node, /dev/null stays one (only root could replace it).
    EXPECT_FALSE(Save("/dev/null", "data"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Only a regular file of the backup's name is what an interrupted save
// left; anything else there is named as what it is, and nothing is written,
// by the save, its check and the check before a transfer alike.
TEST_F(SafeSaveTest, SomethingElseOfTheBackupsNameIsNamedAsWhatItIs) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* thing;  // nullptr: a backup
    } cases[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
        {"link", [](const std::string& p) { fs::create_symlink("elsewhere", p); },
         "a symbolic link"},
        {"file", [](const std::string& p) { WriteText(p, "old"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.File(std::string(c.name) + ".frm");
        const std::string backup = target + ".velk-backup";
        c.make(backup);
        const std::string expected =
            c.thing ? target + ": " + backup + " is " + c.thing +
                          " in the way of the save's backup; nothing was written (move it "
                          "away, then save again)"
                    : target + ": an interrupted save left its earlier contents in " + backup +
                          "; nothing was written (keep what you need of it, remove it, then "
                          "save again)";
        const SaveResult saved =
            WriteFileReplacing(target, reinterpret_cast<const uint8_t*>("x"), 1);
        EXPECT_EQ(saved.text, expected);
        EXPECT_EQ(saved.failure,
                  c.thing ? SaveResult::Failure::Refused : SaveResult::Failure::BackupFound);
        EXPECT_EQ(CheckSaveTarget(target).text, expected);
        EXPECT_EQ(CanWriteFileReplacing(target, 1).text, expected);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    // Nothing in the way: the check passes and writes nothing.
    const std::string clear = dir.File("clear.frm");
    EXPECT_TRUE(CheckSaveTarget(clear));
    EXPECT_FALSE(fs::exists(clear));
}

TEST_F(SafeSaveTest, RefusesAFileTheUserMayNotWrite) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    const std::string path = dir.File("locked.frm");
    WriteText(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    std::string reason;
    EXPECT_FALSE(Save(path, "new", &reason));
    EXPECT_EQ(reason, "cannot be written: Permission denied");
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"locked.frm"});
}

TEST_F(SafeSaveTest, ReplacementKeepsModeOwnerAndGroup) {
    const std::string path = dir.File("doc.frm");
    WriteText(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before {};
    stat(path.c_str(), &before);

    ASSERT_TRUE(Save(path, "new"));
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    // A new file gets the usual mode of new files.
    const mode_t mask = umask(022);
    ASSERT_TRUE(Save(dir.File("fresh.frm"), "x"));
    umask(mask);
    struct stat fresh {};
    stat(dir.File("fresh.frm").c_str(), &fresh);
    EXPECT_EQ(fresh.st_mode & 07777, 0644u);
}

// Links stay links; the file they name is written, created when missing.
TEST_F(SafeSaveTest, SavesThroughLinksEvenDanglingOnes) {
    fs::create_directory(dir.File("real"));
    fs::create_symlink("real/new.frm", dir.File("dangling"));
    fs::create_symlink("dangling", dir.File("chain"));
    fs::create_symlink(dir.File("real/abs.frm"), dir.File("absolute"));

    struct Case {
        const char* link;
        const char* file;
    } cases[] = {
        {"dangling", "real/new.frm"}, {"chain", "real/new.frm"}, {"absolute", "real/abs.frm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("via ") + c.link;
        ASSERT_TRUE(Save(dir.File(c.link), text));
        EXPECT_TRUE(fs::is_symlink(dir.File(c.link)));
        EXPECT_EQ(ReadText(dir.File(c.file)), text);
    }
    EXPECT_EQ(Names(dir.File("real")), (std::vector<std::string>{"abs.frm", "new.frm"}));

    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));
    EXPECT_FALSE(Save(dir.File("loop-a"), "x"));
    EXPECT_TRUE(fs::is_symlink(dir.File("loop-a")));
}

// A hard-linked file is rewritten in place: every name keeps the same file,
// and a failed write leaves the old bytes under every name.
TEST_F(SafeSaveTest, HardLinksStayOneFile) {
    const std::string a = dir.File("a.frm"), b = dir.File("b.frm");
    WriteText(a, "old bytes");
    fs::create_hard_link(a, b);

    ASSERT_TRUE(Save(a, "new"));
    EXPECT_EQ(ReadText(b), "new");
    EXPECT_EQ(fs::hard_link_count(a), 2u);

    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string reason;
    const bool written = Save(a, std::string(4096, 'x'), &reason);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "cannot be written: File too large");
    EXPECT_EQ(ReadText(a), "new");
    EXPECT_EQ(ReadText(b), "new");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.frm", "b.frm"}));
}

// With SIGXFSZ at its default a save past the size limit fails like any
// failed write: the process lives on and no partial temporary file stays.
TEST_F(SafeSaveTest, FileSizeSignalFailsTheSaveWithoutLeftovers) {
    const std::string path = dir.File("doc.frm");
    WriteText(path, "old");
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit small;
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        return Save(path, std::string(24100, 'x')) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.frm"});
}

// SIGINT and SIGTERM still end the process, after the guarded paths are gone.
TEST_F(SafeSaveTest, SignalsRemoveGuardedPathsAndStillEndTheProcess) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const std::string folder = dir.File("scratch");
        const std::string file = folder + "/frame.dwn";
        const std::string kept = dir.File("kept");
        fs::create_directory(folder);
        WriteText(file, "image");
        WriteText(kept, "mine");
        const int status = InChild([&] {
            signal(sig, SIG_DFL);
            RemovedOnSignal a(folder);
            RemovedOnSignal b(file);
            { RemovedOnSignal released(kept); }
            raise(sig);
            return 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(ReadText(kept), "mine");
        fs::remove(kept);
    }
}

// The step of a save at which the child below is killed.
const char* g_killAt = "";
void KillAtStep(const char* step) {
    if (std::strcmp(step, g_killAt) == 0)
        raise(SIGKILL);
}

// Saves text to path in a child process that is killed at step.
void SaveKilledAt(const char* step, const std::string& path, const std::string& text) {
    g_killAt = step;
    const int status = InChild([&] {
        test_hooks::SetSaveStepHook(&KillAtStep);
        Save(path, text);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save never came to " << step;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

// A kill at any step of a rewrite in place leaves the file whole or its
// backup whole beside it; the next save says where the backup is and writes
// nothing until it is gone.
TEST_F(SafeSaveTest, AKillDuringARewriteInPlaceLeavesTheFileOrItsBackupWhole) {
    const std::string old(3000, 'o'), fresh = "new rows";
    struct Case {
        const char* step;
        std::string target;  // what the file holds after the kill
    } cases[] = {
        {"backup-written", old},
        {"rewrite-written", fresh + old.substr(fresh.size())},  // a mix: the backup is whole
        {"rewrite-synced", fresh},
    };
    const std::string a = dir.File("rows.csv"), b = dir.File("same.csv");
    const std::string backup = a + ".velk-backup";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        WriteText(a, old);
        fs::create_hard_link(a, b);
        SaveKilledAt(c.step, a, fresh);
        EXPECT_EQ(ReadText(a), c.target);
        EXPECT_EQ(ReadText(backup), old);

        // Through either name.
        SaveResult again = WriteFileReplacing(a, reinterpret_cast<const uint8_t*>("later"), 5);
        EXPECT_EQ(again.failure, SaveResult::Failure::BackupFound);
        again = WriteFileReplacing(b, reinterpret_cast<const uint8_t*>("later"), 5);
        EXPECT_EQ(again.failure, SaveResult::Failure::BackupFound);
        EXPECT_EQ(again.text, b + ": an interrupted save left its earlier contents in " + backup +
                                  "; nothing was written (keep what you need of it, remove it, "
                                  "then save again)");
        EXPECT_EQ(ReadText(a), c.target);
        EXPECT_EQ(ReadText(backup), old);

        fs::remove(backup);
        ASSERT_TRUE(Save(b, "later"));
        EXPECT_EQ(ReadText(a), "later");
        EXPECT_EQ(fs::hard_link_count(a), 2u);
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"rows.csv", "same.csv"}));
        fs::remove(a);
        fs::remove(b);
    }
}

// The temporary file of a killed save is removed at the next save of that
// target; only that exact pattern, and never one a running save holds.
TEST_F(SafeSaveTest, NextSaveRemovesTheTemporaryFileOfAKilledOne) {
    const std::string path = dir.File("doc.frm");
    // Killed before the rename of the new file, or (a file of two names)
    // before the rename of its backup.
    // Each save removes the one left before it.
    std::string before;
    for (bool hardLinked : {true, false}) {
        SCOPED_TRACE(hardLinked ? "backup" : "replacement");
        WriteText(path, "old");
        if (hardLinked)
            fs::create_hard_link(path, dir.File("twin.frm"));
        SaveKilledAt("temporary-written", path, "lost");
        EXPECT_EQ(ReadText(path), "old");
        fs::remove(dir.File("twin.frm"));
        const std::vector<std::string> left = Names(dir.path());
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left.back().rfind("doc.frm.~", 0), 0u) << left.back();
        EXPECT_NE(left.back(), before);
        before = left.back();
    }

    const std::vector<std::string> kept = {"doc.frm.~12",  "doc.frm.~1-2x",  "doc.frm.~-1",
                                           "doc.frm.~1-",  "other.frm.~1-2", "doc.frm~1-2",
                                           "doc.frm.~77-7"};
    for (const std::string& name : kept)
        WriteText(dir.File(name), "not ours to remove");
    // A save still running holds its temporary file.
    const int held = open(dir.File("doc.frm.~77-7").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(Save(path, "new"));
    close(held);
    EXPECT_EQ(ReadText(path), "new");
    // The killed save's temporary file is gone, the rest stays.
    std::vector<std::string> want = kept;
    want.push_back("doc.frm");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(dir.path()), want);
}

// A save given what was read refuses a file another program changed since,
// and what it wrote is its own next stamp.
TEST_F(SafeSaveTest, AFileChangedSinceItWasReadIsNotReplaced) {
    const std::string path = dir.File("r.frm"), twin = dir.File("twin.frm");
    for (bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "rewritten in place" : "replaced");
        WriteText(path, "as read");
        if (hardLinked)
            fs::create_hard_link(path, twin);
        const InputRead read = ReadInputFile(path, 1000, Oversize::Cut);
        ASSERT_TRUE(read);
        WriteText(path, "frame 5 of another program");

        SaveOptions options;
        options.unchangedSince = &read.stamp;
        const std::string mine = "mine";
        SaveResult saved = WriteFileReplacing(path, reinterpret_cast<const uint8_t*>(mine.data()),
                                              mine.size(), options);
        EXPECT_EQ(saved.failure, SaveResult::Failure::Changed);
        EXPECT_EQ(saved.text,
                  path + ": has changed on disk since it was read; nothing was written");
        EXPECT_EQ(ReadText(path), "frame 5 of another program");

        // Unchanged since: saved, and the save's own stamp holds for the next.
        const InputRead now = ReadInputFile(path, 1000, Oversize::Cut);
        options.unchangedSince = &now.stamp;
        saved = WriteFileReplacing(path, reinterpret_cast<const uint8_t*>(mine.data()), mine.size(),
                                   options);
        ASSERT_TRUE(saved) << saved.text;
        EXPECT_TRUE(UnchangedSince(saved.written));
        options.unchangedSince = &saved.written;
        EXPECT_TRUE(
            WriteFileReplacing(path, reinterpret_cast<const uint8_t*>("again"), 5, options));
        EXPECT_EQ(ReadText(path), "again");
        fs::remove(twin);
    }
}

// The check before a transfer finds a disk without room for the file, not
// only one where an empty file cannot be made. On a small tmpfs of a mount
// namespace of its own, gone with the child.
TEST_F(SafeSaveTest, TheCheckBeforeATransferFindsADiskWithoutRoom) {
    const std::string small = dir.File("small"), said = dir.File("said.txt");
    fs::create_directory(small);
    const int status = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        WriteText(small + "/filler", std::string(48 * 1024, 'f'));
        const SaveResult tooBig = CanWriteFileReplacing(small + "/r.frm", 24100);
        const SaveResult fits = CanWriteFileReplacing(small + "/r.frm", 1000);
        WriteText(said, tooBig.text + "|" + (fits ? "fits" : fits.text) + "|" +
                            (tooBig.failure == SaveResult::Failure::NoRoom ? "no room" : "?") +
                            "|" + std::to_string(Names(small).size()));
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    const std::string text = ReadText(said);
    EXPECT_EQ(text.rfind(small + "/r.frm: not enough room on its disk: ", 0), 0u) << text;
    EXPECT_NE(text.find(" bytes free, 24100 needed|fits|no room|1"), std::string::npos) << text;
}

}  // namespace
}  // namespace velk
#endif  // _WIN32
