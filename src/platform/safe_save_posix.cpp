// The safe save's calls on a POSIX system, and the signal handlers that
// remove what a save leaves when a signal ends the process.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/safe_save_system.h"

namespace velk {

namespace {

// Maps the save's steps onto POSIX calls, with a file descriptor as the Handle and errno as the
// error number handed back. A temporary file made by CreateNew holds a flock until its descriptor
// is closed, and RemoveIfAbandoned tries for that same lock before it unlinks a leftover.
// RemovedOnSignal puts paths into a static slot table, which the signal handler empties from the
// disk before the process dies. SavingScope raises a flag that the handler reads, so that
// exceeding the file size limit fails the write and the process lives on.
unsigned long LastError() {
    return static_cast<unsigned long>(errno);
}

int Fd(save_system::Handle h) {
    return static_cast<int>(h);
}

// Paths removed when a signal ends the process. Plain arrays: the handler
// may only make async-signal-safe calls.
constexpr int kCleanupSlots = 16;
constexpr size_t kCleanupPathBytes = 4096;
struct CleanupSlot {
    volatile std::sig_atomic_t used = 0;
    char path[kCleanupPathBytes] = {};
};
CleanupSlot g_cleanup[kCleanupSlots];
// Set while a save writes: SIGXFSZ then fails that write (EFBIG) and the
// save cleans up after itself instead of the process dying half-way.
volatile std::sig_atomic_t g_saving = 0;

extern "C" void RemoveLeftoversAndDie(int sig) {
    if (sig == SIGXFSZ && g_saving)
        return;
    // From the highest slot down: a file registered after its folder, in a higher slot, is gone
    // before rmdir needs that folder empty.
    for (int i = kCleanupSlots - 1; i >= 0; --i) {
        if (!g_cleanup[i].used)
            continue;
        // unlink refuses a folder, so rmdir gets the second try; a folder that still holds
        // something stays.
        if (unlink(g_cleanup[i].path) != 0)
            rmdir(g_cleanup[i].path);
    }
    // The signal is blocked while its handler runs, so the raised one arrives on return and ends
    // the process by default, and the parent sees the true cause of death.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

namespace save_system {

// Only signals the program left at their default: its own handlers win.
// Looked at anew each time, as a program may change them between saves.
void InstallCleanupHandlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction old {};
        // An ignored signal, as under nohup, stays ignored, and a handler installed by an earlier
        // call is left in place.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveLeftoversAndDie;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

SavingScope::SavingScope() {
    g_saving = 1;
}

SavingScope::~SavingScope() {
    g_saving = 0;
}

// A missing target is a success with e.exists still false; other lstat errors return false with
// the reason in why.
bool Examine(const fs::path& target, Examined& e, std::string& why) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        why = SystemErrorText(LastError());
        return false;
    }
    e.exists = true;
    e.info = InfoOf(Utf8Of(target));
    // Decided by lstat, which does not follow links, so a link to a regular file also becomes
    // Other.
    if (!S_ISREG(st.st_mode))
        e.info.type = FileInfo::Type::Other;
    e.owner = st.st_uid;
    e.group = st.st_gid;
    e.mode = st.st_mode;
    return true;
}

NameKind KindOfName(const fs::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0)
        return NameKind::Missing;
    if (S_ISREG(st.st_mode))
        return NameKind::Regular;
    if (S_ISDIR(st.st_mode))
        return NameKind::Folder;
    if (S_ISLNK(st.st_mode))
        return NameKind::Link;
    if (S_ISFIFO(st.st_mode))
        return NameKind::Fifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return NameKind::Device;
    if (S_ISSOCK(st.st_mode))
        return NameKind::Socket;
    return NameKind::Other;
}

bool ProbeWritable(const fs::path& target, SaveResult::Failure& failure, std::string& why) {
    // Without O_TRUNC the content stays as it is. O_NONBLOCK keeps a FIFO with no reader from
    // hanging the open, and O_NOFOLLOW makes a link fail.
    int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (probe < 0) {
        failure = SaveResult::Failure::Refused;
        why = "cannot be written: " + SystemErrorText(LastError());
        return false;
    }
    close(probe);
    return true;
}

// Locked while it lives: a later save removes only the temporary files
// nobody holds.
Handle CreateNew(const fs::path& p, unsigned mode, unsigned long& err) {
    const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        err = LastError();
        return kNoHandle;
    }
    // The lock belongs to the open file and goes when it is closed, even by a crash, so no stale
    // lock can outlive its save. Its result is ignored: the file is usable without it.
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

Handle OpenForRewrite(const fs::path& p, unsigned long& err) {
    // No O_TRUNC here: the old bytes must still be readable for the backup.
    const int fd = open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        err = LastError();
        return kNoHandle;
    }
    return fd;
}

void TakeOwnership(Handle h, const Examined& e) {
    if (!e.exists)
        return;
    // Owner and group where permitted (the group alone often is), then the
    // mode: a change of owner clears the set-id bits.
    if (fchown(Fd(h), e.owner, e.group) != 0)
        (void)!fchown(Fd(h), static_cast<uid_t>(-1), e.group);
    // The mask drops the file type bits from st_mode: 0100644 becomes 0644.
    fchmod(Fd(h), e.mode & 07777);
}

// pread may return less than asked, so 10 bytes can come as 6 and then 4. An end of file before
// size bytes is reported as EIO.
bool ReadAllAt0(Handle h, size_t size, std::vector<uint8_t>& bytes, unsigned long& err) {
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(Fd(h), bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? LastError() : static_cast<unsigned long>(EIO);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Overwrites from offset 0 without shortening the file: 60 bytes over 100 leave the last 40 old
// ones until Truncate is called. After a failure part of the data may already be written.
bool WriteAllAt0(Handle h, const uint8_t* data, size_t size, unsigned long& err) {
    off_t at = 0;
    while (size > 0) {
        ssize_t n = pwrite(Fd(h), data, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = LastError();
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

bool Truncate(Handle h, uint64_t size, unsigned long& err) {
    if (ftruncate(Fd(h), static_cast<off_t>(size)) == 0)
        return true;
    err = LastError();
    return false;
}

bool Sync(Handle h, unsigned long& err) {
    if (fsync(Fd(h)) == 0)
        return true;
    err = LastError();
    return false;
}

bool Close(Handle h, unsigned long& err) {
    // Some file systems, NFS among them, report a failed write only at close, so this result
    // matters too.
    if (close(Fd(h)) == 0)
        return true;
    err = LastError();
    return false;
}

void SyncFolderOf(const fs::path& p) {
    // A bare file name has no parent path, so its folder is the current one.
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool RenameOver(const fs::path& from, const fs::path& to, unsigned long& err) {
    // rename swaps the name in one step, so a reader opens either the old file or the new one.
    // Both paths must be on the same file system.
    if (rename(from.c_str(), to.c_str()) == 0) {
        SyncFolderOf(to);
        return true;
    }
    err = LastError();
    return false;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to, unsigned long& err) {
    // link fails when the name exists, where rename would replace it. Until the unlink the file
    // has both names.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        SyncFolderOf(to);
        return true;
    }
    if (errno == EEXIST) {
        err = LastError();
        return false;
    }
    // A file system without hard links: the name was free a moment ago.
    return RenameOver(from, to, err);
}

void Remove(const fs::path& p) {
    unlink(p.c_str());
}

void RemoveIfAbandoned(const fs::path& p) {
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    // Getting the lock proves that no running save holds the file. It is kept until after the
    // unlink, as close comes last.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlink(p.c_str());
    close(fd);
}

bool FreeRoom(const fs::path& folder, uint64_t& bytes, uint64_t& block) {
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) != 0)
        return false;
    // f_bavail counts units of f_frsize, with f_bsize standing in when that is zero: 1000 units of
    // 4096 give 4096000 bytes.
    block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    bytes = static_cast<uint64_t>(vfs.f_bavail) * block;
    return true;
}

// Reads the identity from the open descriptor, so a file put under the same name meanwhile cannot
// be stamped by mistake. If fstat fails, the stamp returned is a default one.
FileStamp StampOfWritten(Handle h, const std::string& path, uint64_t size, uint64_t hash) {
    FileStamp s;
    struct stat st {};
    if (fstat(Fd(h), &st) != 0)
        return s;
    s.path = path;
    s.exists = true;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = size;
#if defined(__APPLE__)
    s.modifiedNs =
        static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    s.hashedBytes = size;
    s.hash = hash;
    return s;
}

std::string HeldByAnotherProgram(unsigned long) {
    return {};
}

}  // namespace save_system

RemovedOnSignal::RemovedOnSignal(const std::string& path) {
    std::string native = PathFromUtf8(path).string();
    // A path of 4095 bytes is the longest that fits with its terminator. When it does not fit, or
    // no slot is free, slot_ stays -1 and the signal handler knows nothing of the path.
    if (native.empty() || native.size() >= kCleanupPathBytes)
        return;
    save_system::InstallCleanupHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (g_cleanup[i].used)
            continue;
        std::memcpy(g_cleanup[i].path, native.c_str(), native.size() + 1);
        // Marked used only after the path is copied, as the handler may run between the two steps
        // and must not read half a path.
        g_cleanup[i].used = 1;
        slot_ = i;
        return;
    }
}

// Frees the slot but leaves the file itself alone; removal on the normal way out is up to the
// caller.
RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ >= 0)
        g_cleanup[slot_].used = 0;
}

}  // namespace velk
